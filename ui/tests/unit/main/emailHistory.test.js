import { describe, expect, it } from 'vitest';
import {
  emailSuggestions,
  HISTORY_KEY,
  inlineCompletion,
  looksLikeNetworkError,
  readHistory,
  rememberEmail,
} from '../../../src/main/lib/emailHistory.js';

const memory = (value) => {
  const items = new Map(value === undefined ? [] : [[HISTORY_KEY, value]]);
  return { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, v) };
};

describe('the e-mail history', () => {
  it.each([
    ['missing', undefined, []],
    ['unreadable', '{not json', []],
    ['not a list', '{"a":1}', []],
    ['non-texts dropped', '["a@x.io", 3, null, "b@x.io"]', ['a@x.io', 'b@x.io']],
  ])('reads %s', (_, stored, list) => expect(readHistory(memory(stored))).toEqual(list));

  it('keeps the five most recent of six, newest first', () => {
    const storage = memory();
    for (const n of [1, 2, 3, 4, 5, 6]) rememberEmail(storage, `u${n}@x.io`);
    expect(readHistory(storage)).toEqual(['u6@x.io', 'u5@x.io', 'u4@x.io', 'u3@x.io', 'u2@x.io']);
  });

  it('moves an address typed in other case with blanks to the front, trimmed, once', () => {
    const storage = memory(JSON.stringify(['a@x.io', 'me@x.io', 'b@x.io']));
    expect(rememberEmail(storage, '  ME@X.io ')).toEqual(['ME@X.io', 'a@x.io', 'b@x.io']);
  });

  const history = ['alice@work.io', 'albert@home.io', 'bob@x.io'];
  it.each([
    ['empty text gives all', '', history],
    ['blank text gives all', '   ', history],
    ['a prefix in any case', 'AL', ['alice@work.io', 'albert@home.io']],
    ['an equal entry is not offered', 'bob@x.io', []],
    ['no match', 'zed', []],
  ])('suggests: %s', (_, text, list) => expect(emailSuggestions(history, text)).toEqual(list));

  it.each([
    ['ali', 'ce@work.io'],
    ['', ''],
    ['zed', ''],
  ])('completes %j with %j', (text, rest) => expect(inlineCompletion(history, text)).toBe(rest));

  it('suggests nothing without a history', () => expect(emailSuggestions([], '')).toEqual([]));
});

describe('looksLikeNetworkError', () => {
  it.each([
    ['Network error: error sending request', true],
    ['We COULD NOT reach the server', true],
    ['Failed to fetch', true],
    ['operation timeout', true],
    ['Invalid email or password', false],
    ['Server error (500): boom', false],
  ])('%j → %s', (text, network) => expect(looksLikeNetworkError(text)).toBe(network));
});
