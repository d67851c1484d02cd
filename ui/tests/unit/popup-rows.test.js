import { describe, expect, it } from 'vitest';
import { matchPreview } from '../../src/popup/match-preview.js';
import { displayName, kindOf, offersDisable, rowAccent, rowActions, secondLine } from '../../src/popup/rows.js';
import { clampIndex, menuPosition, nextIndex, previousIndex, withoutRow } from '../../src/popup/selection.js';

const fifty = 'x'.repeat(50);

describe('matchPreview', () => {
  it.each([
    [undefined, ''],
    ['', ''],
    ['  Hello \n\t world  ', 'Hello world'],
    [fifty, fifty],
    [`${fifty}y`, `${fifty}...`],
    ['a < b and c > d', 'a d'],
    ['1 < 2', '1 < 2'],
    ['<p>One</p><P>Two</P><div>Three</DIV>', 'One Two Three'],
    ['Line<br>two<BR/>three<br />four', 'Line two three four'],
    ['<b>bold</b>&nbsp;&amp;&lt;tag&gt;', 'bold &<tag>'],
    ['&amp;lt; stays one step', '&amp;lt; stays one step'],
    ['<i>&amp;lt;</i>', '<'],
    [`<span>${'é'.repeat(51)}</span>`, `${'é'.repeat(50)}...`],
  ])('%j gives %j', (text, preview) => {
    expect(matchPreview(text)).toBe(preview);
  });
});

describe('selection', () => {
  it.each([
    // index, count, next, previous
    [0, 0, 0, 0],
    [0, 3, 1, 0],
    [1, 3, 2, 0],
    [2, 3, 2, 1],
  ])('from %i of %i rows: next %i, previous %i', (index, count, next, previous) => {
    expect(nextIndex(index, count)).toBe(next);
    expect(previousIndex(index, count)).toBe(previous);
  });

  it.each([
    [[{ id: 'a' }, { id: 'b' }, { id: 'c' }], 2, 'c', ['a', 'b'], 1],
    [[{ id: 'a' }, { id: 'b' }, { id: 'c' }], 1, 'a', ['b', 'c'], 1],
    [[{ id: 'a' }], 0, 'a', [], 0],
    [[{ id: 'a' }, { id: 'a' }, { id: 'b' }], 2, 'a', ['b'], 0],
    [[{ id: 'a' }], 0, 'zz', ['a'], 0],
  ])('removing a row keeps the highlight on a row (%#)', (rows, selected, id, left, index) => {
    const after = withoutRow(rows, selected, id);
    expect(after.matches.map((row) => row.id)).toEqual(left);
    expect(after.selected).toBe(index);
    expect(clampIndex(5, 0)).toBe(0);
  });

  it.each([
    [10, 20, { left: 10, top: 20 }],
    [300, 20, { left: 170, top: 20 }],
    [10, 290, { left: 10, top: 180 }],
    [319, 299, { left: 170, top: 180 }],
  ])('the menu at (%i, %i) in a 320 x 300 page opens at %j', (x, y, position) => {
    expect(menuPosition(x, y, 320, 300)).toEqual(position);
  });
});

describe('rows', () => {
  it.each([
    ['text', 'text'],
    ['genius', 'genius'],
    ['vault', 'vault'],
    [undefined, 'text'],
    ['snippet', 'text'],
  ])('type %j acts as %s', (type, kind) => {
    expect(kindOf({ type })).toBe(kind);
  });

  it.each([
    ['text', ['bulk_toggle_disabled_snippets', { ids: ['i'] }], ['delete_snippet', { id: 'i' }], 'refresh-snippets'],
    ['genius', ['bulk_toggle_disabled_genius', { ids: ['i'] }], ['delete_genius_snippet', { id: 'i' }], 'refresh-genius-snippets'],
    ['power', ['bulk_toggle_disabled_power', { ids: ['i'] }], ['delete_power_snippet', { id: 'i' }], 'refresh-power-snippets'],
    ['template', ['update_template', { id: 'i', template: { disabled: true } }], ['delete_template', { id: 'i' }], 'refresh-templates'],
    [
      'unprotected_password',
      ['update_unprotected_password', { id: 'i', data: { disabled: true } }],
      ['delete_unprotected_password', { id: 'i' }],
      'refresh-vault',
    ],
    ['vault', null, ['vault_delete_entry', { id: 'i' }], 'refresh-vault'],
  ])('%s: disable %j, delete %j, then %s', (type, disable, remove, refresh) => {
    const actions = rowActions({ type });
    expect(actions.disable ? actions.disable('i') : null).toEqual(disable);
    expect(actions.remove('i')).toEqual(remove);
    expect(actions.refresh).toBe(refresh);
    expect(offersDisable({ type })).toBe(disable !== null);
  });

  it.each([
    [{ type: 'genius', template: 'x' }, 'genius'],
    [{ type: 'text', template: 'Dear (a: b)' }, 'genius'],
    [{ type: 'template', template: 'x' }, 'template'],
    [{ type: 'vault' }, 'vault'],
    [{ type: 'text', content: 'x' }, 'plain'],
    [{ type: 'power' }, 'plain'],
  ])('%j is marked as %s', (match, accent) => {
    expect(rowAccent(match)).toBe(accent);
  });

  it.each([
    [{ title: 'T', name: 'N', abbreviation: 'a' }, 'T'],
    [{ title: '', name: 'N', abbreviation: 'a' }, 'N'],
    [{ name: '', abbreviation: 'a' }, 'a'],
  ])('%j is named %s', (match, name) => {
    expect(displayName(match)).toBe(name);
  });

  it.each([
    [{ type: 'vault', username: 'ann' }, 'User: ann'],
    [{ type: 'vault' }, 'User: ********'],
    [{ type: 'unprotected_password', username: 'ann' }, ''],
    [{ type: 'text', content: '<p>Hi</p>' }, 'Hi'],
    [{ type: 'genius', template: 'Dear  (a: x)' }, 'Dear (a: x)'],
  ])('%j shows %j below its name', (match, line) => {
    expect(secondLine(match)).toBe(line);
  });
});
