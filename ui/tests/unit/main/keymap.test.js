import { describe, expect, it } from 'vitest';
import {
  clickKey,
  defaultMirrorMap,
  doneEditing,
  initialEditor,
  keyStyle,
  mirrorDifference,
  mirrorKeyboardRows,
  resetToDefault,
  startEditing,
} from '../../../src/main/lib/keymap.js';

const pair = (editor, a, b) => clickKey(clickKey(editor, a), b);

describe('the key map', () => {
  it('has 46 built-in entries, each pair both ways, and draws 47 keys', () => {
    expect(Object.keys(defaultMirrorMap)).toHaveLength(46);
    for (const [key, mirror] of Object.entries(defaultMirrorMap)) expect(defaultMirrorMap[mirror]).toBe(key);
    expect(mirrorKeyboardRows.flat()).toHaveLength(47);
    expect(defaultMirrorMap["'"]).toBeUndefined();
  });

  it.each([
    ['Q with A stores both, P and Ñ keep theirs', 'Q', 'A', { Q: 'A', A: 'Q' }],
    ["the apostrophe with the backslash stores both", "'", '\\', { "'": '\\', '\\': "'" }],
    ['a key with itself stores nothing', 'Q', 'Q', {}],
    ['a built-in pair again stores nothing', 'Q', 'P', {}],
  ])('%s', (_, a, b, stored) => {
    const editor = pair(startEditing(initialEditor({})), a, b);
    expect(editor.source).toBeNull();
    expect(mirrorDifference(editor.table)).toEqual(stored);
  });

  it('starts from the stored map and resets to the built-in table', () => {
    const editor = startEditing(initialEditor({ Q: 'A', A: 'Q' }));
    expect(keyStyle(doneEditing(editor), 'Q')).toBe('custom');
    expect(mirrorDifference(resetToDefault(editor).table)).toEqual({});
  });

  it.each([
    ['view mode ignores clicks', initialEditor({}), 'Q', null],
    ['edit mode picks a source', startEditing(initialEditor({})), 'Q', 'Q'],
  ])('%s', (_, editor, key, source) => {
    expect(clickKey(editor, key).source).toBe(source);
  });

  it.each([
    ['the source', 'Q', 'source'],
    ['another key while a source is picked', 'W', 'target'],
  ])('draws %s', (_, key, style) => {
    expect(keyStyle(clickKey(startEditing(initialEditor({})), 'Q'), key)).toBe(style);
  });

  it.each([
    ['a built-in key', 'W', 'default'],
    ['the apostrophe', "'", 'none'],
  ])('draws %s', (_, key, style) => {
    expect(keyStyle(initialEditor({}), key)).toBe(style);
  });
});
