import { describe, expect, it } from 'vitest';
import { createEditorEcho } from '../../../src/main/lib/editorEcho.js';

describe('createEditorEcho', () => {
  it('an older edit handed back while newer keys are in the editor is not put back', () => {
    const echo = createEditorEcho();
    for (const html of ['<p>h</p>', '<p>he</p>', '<p>hel</p>', '<p>hell</p>']) echo.reported(html);
    expect(echo.needsSet('<p>hel</p>', '<p>hell</p>')).toBe(false);
    expect(echo.needsSet('<p>hell</p>', '<p>hell</p>')).toBe(false);
  });

  it.each([
    ['another record', [], '<p>other</p>', '<p>mine</p>', true],
    ['the same content', ['<p>a</p>'], '<p>a</p>', '<p>a</p>', false],
    ['an outside content never reported', ['<p>a</p>'], '<p>b</p>', '<p>a</p>', true],
  ])('%s', (_, reports, content, current, expected) => {
    const echo = createEditorEcho();
    for (const html of reports) echo.reported(html);
    expect(echo.needsSet(content, current)).toBe(expected);
  });

  it('once the field has caught up, an old edit coming back is a change from outside', () => {
    const echo = createEditorEcho();
    echo.reported('<p>a</p>');
    echo.reported('<p>ab</p>');
    expect(echo.needsSet('<p>ab</p>', '<p>ab</p>')).toBe(false);
    expect(echo.needsSet('<p>a</p>', '<p>ab</p>')).toBe(true);
  });
});
