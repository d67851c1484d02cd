import { describe, expect, it } from 'vitest';
import { changeInput, choicesMatching, pickChoice, pressKey, startForm } from '../../src/genius-builder/keys.js';

const choice = (...keys) => ({ type: 'choice', group: { choices: keys.map((key) => ({ key, value: key.toUpperCase() })) } });
const input = (validation = 'text') => ({ type: 'input', label: 'L', validation, regex: null });
const form = (...fields) => startForm({ segments: fields });

// Runs the keys in order; the last outcome with every effect seen on the way.
function press(state, keys) {
  const effects = [];
  let outcome = { state };
  for (const key of keys) {
    outcome = pressKey(outcome.state, typeof key === 'string' ? { key } : key);
    effects.push(...outcome.effects);
  }
  return { ...outcome, effects };
}

describe('choice keys', () => {
  it.each([
    ['a picks "a" at once', ['a', 'ab'], ['a'], 0, ''],
    ['A picks "a" regardless of case', ['a', 'b'], ['A'], 0, ''],
    ['a narrows to "ab" and "ac"', ['ab', 'ac'], ['a'], null, 'a'],
    ['then c picks "ac"', ['ab', 'ac'], ['a', 'c'], 1, ''],
    ['a single key starting with the letter is picked', ['xyz', 'b'], ['x'], 0, ''],
    ['a letter no key starts with changes nothing', ['ab', 'ac'], ['z'], null, ''],
    ['Backspace takes a letter off the prefix', ['abc', 'abd'], ['a', 'b', 'Backspace'], null, 'a'],
    ['keys are compared without case', ['Yes', 'No'], ['y'], 0, ''],
    ['digits pick', ['1', '2'], ['2'], 1, ''],
  ])('%s', (_, keys, typed, picked, prefix) => {
    const outcome = press(form(choice(...keys), input()), typed);
    expect(outcome.state.selections[0]).toBe(picked);
    expect(outcome.state.prefix).toBe(prefix);
    expect(outcome.state.active).toBe(picked === null ? 0 : 1);
    expect(outcome.effects).toEqual(picked === null ? [] : ['click']);
  });

  it.each([['-'], ['é'], ['ArrowDown'], ['F1']])('%s is left to the webview', (key) => {
    const outcome = pressKey(form(choice('a')), { key });
    expect(outcome.prevent).toBe(false);
    expect(outcome.effects).toEqual([]);
  });

  it('narrows the dropdown by the prefix', () => {
    const field = choice('ab', 'Ac', 'b');
    expect(choicesMatching(field, 'a').map(({ index }) => index)).toEqual([0, 1]);
    expect(choicesMatching(field, '').map(({ index }) => index)).toEqual([0, 1, 2]);
  });
});

describe('navigation and expansion', () => {
  it.each([
    ['Tab moves forward', [input(), input()], 0, [{ key: 'Tab' }], 1, []],
    ['Tab stops at the last field', [input(), input()], 1, [{ key: 'Tab' }], 1, []],
    ['Shift+Tab moves back', [input(), input()], 1, [{ key: 'Tab', shift: true }], 0, []],
    ['Shift+Tab stops at the first field', [input(), input()], 0, [{ key: 'Tab', shift: true }], 0, []],
    ['Enter in an input moves on', [input(), input()], 0, ['Enter'], 1, []],
    ['Enter in the last input of an open form does nothing', [input(), input()], 1, ['Enter'], 1, []],
    ['Escape closes', [choice('a')], 0, ['Escape'], 0, ['close']],
  ])('%s', (_, fields, active, keys, after, effects) => {
    const state = { ...form(...fields), active };
    const outcome = press(state, keys);
    expect(outcome.state.active).toBe(after);
    expect(outcome.effects).toEqual(effects);
  });

  it.each([
    ['Escape', { ...form(choice('a')) }],
    ['Enter', { ...form(input()), selections: ['x'] }],
    ['Tab', { ...form(input()), selections: ['x'] }],
  ])('%s, which hides the window, is taken from the webview', (key, state) => {
    const outcome = pressKey(state, { key });
    expect(outcome.effects.some((effect) => effect === 'close' || effect === 'expand')).toBe(true);
    expect(outcome.prevent).toBe(true);
  });

  it('a form without fields expands on Enter and on Tab', () => {
    expect(pressKey(form(), { key: 'Enter' }).effects).toEqual(['expand']);
    expect(pressKey(form(), { key: 'Tab' }).effects).toEqual(['expand']);
  });

  it('a complete form expands once on Enter, and on Tab only from the last field', () => {
    const state = { ...form(input(), input()), selections: ['a', 'b'] };
    expect(pressKey(state, { key: 'Enter' }).effects).toEqual(['expand']);
    expect(pressKey(state, { key: 'Tab' }).effects).toEqual([]);
    expect(pressKey({ ...state, active: 1 }, { key: 'Tab' }).effects).toEqual(['expand']);
  });

  it('picking the last choice arms the auto-expand once', () => {
    let state = { ...form(input(), choice('a', 'b')), selections: ['x', null], active: 1 };
    const first = pickChoice(state, 1, 0);
    expect(first.effects).toEqual(['click', 'auto-expand']);
    expect(first.state.armed).toBe(true);
    state = first.state;
    expect(pickChoice(state, 1, 1).effects).toEqual(['click']);
  });

  it('picking the last choice with an earlier field open does not expand', () => {
    const state = { ...form(input(), choice('a')), active: 1 };
    const outcome = pressKey(state, { key: 'a' });
    expect(outcome.effects).toEqual(['click']);
    expect(outcome.state.armed).toBe(false);
    const back = press(outcome.state, [{ key: 'Tab', shift: true }]);
    expect(back.state.active).toBe(0);
  });

  it('a move between fields empties the prefix', () => {
    const outcome = press(form(choice('ab', 'ac'), input()), ['a', 'Tab']);
    expect(outcome.state.prefix).toBe('');
  });
});

describe('input changes', () => {
  it.each([
    ['number', '-', false, null],
    ['number', '.', false, null],
    ['number', '5', true, '5'],
    ['number', '0x10', false, null],
    ['text', '', true, ''],
  ])('a %s field given %j: taken %s', (validation, text, accepted, selection) => {
    const outcome = changeInput(form(input(validation)), 0, text);
    expect(outcome.accepted).toBe(accepted);
    expect(outcome.state.selections[0]).toBe(selection);
  });
});
