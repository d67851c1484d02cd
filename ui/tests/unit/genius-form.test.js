import { describe, expect, it } from 'vitest';
import { expandArguments, fieldsOf, isComplete, previewText } from '../../src/genius-builder/form.js';
import { acceptsInput, isNumberText } from '../../src/genius-builder/number-text.js';
import { letter } from './genius-letter.js';

describe('form', () => {
  it('numbers the input and choice segments as fields', () => {
    expect(fieldsOf(letter).map((field) => field.type)).toEqual(['input', 'choice']);
    expect(fieldsOf({ segments: [{ type: 'text', content: 'x' }] })).toEqual([]);
    expect(fieldsOf(null)).toEqual([]);
  });

  it.each([
    [[null, null], 'Dear [...], [...]', false],
    [['Ann', null], 'Dear Ann, [...]', false],
    [[null, 1], 'Dear [...], Best', false],
    [['Ann', 0], 'Dear Ann, Cheers', true],
    [['', 0], 'Dear , Cheers', true],
  ])('selections %j preview %j', (selections, preview, complete) => {
    expect(previewText(letter, selections)).toBe(preview);
    expect(isComplete(selections)).toBe(complete);
  });

  it('a template without fields is complete at once', () => {
    expect(isComplete([])).toBe(true);
    expect(previewText({ segments: [{ type: 'text', content: 'Hi' }] }, [])).toBe('Hi');
  });

  it('sends the choices as indexes and the inputs as text', () => {
    const trigger = { snippet: { id: 'g1' }, parsed: letter, chars_to_delete: 4 };
    expect(expandArguments(trigger, ['7', 1])).toEqual({ snippetId: 'g1', selections: ['7', 1], charsToDelete: 4 });
  });
});

describe('number fields', () => {
  it.each([
    ['12', true],
    ['-3.5', true],
    ['1e3', true],
    [' 7 ', true],
    ['+4', true],
    ['.5', true],
    ['5.', true],
    ['2.5E-3', true],
    ['-', false],
    ['.', false],
    ['12a', false],
    ['0x10', false],
    ['Infinity', false],
    ['-Infinity', false],
    ['NaN', false],
    ['1e', false],
    ['1_000', false],
    [' ', false],
  ])('%j reads as a number: %s', (text, number) => {
    expect(isNumberText(text)).toBe(number);
    expect(acceptsInput('number', text)).toBe(number);
  });

  it.each([
    ['number', '', true],
    ['text', '0x10', true],
    ['regex', 'abc', true],
  ])('a %s field takes %j: %s', (validation, text, accepted) => {
    expect(acceptsInput(validation, text)).toBe(accepted);
  });
});
