import { describe, expect, it } from 'vitest';
import {
  blockMarkup,
  blocksFromSegments,
  moveBlock,
  nextOptionKey,
  readsBackAsBlocks,
  templateProblems,
  writeTemplate,
} from '../../../src/main/lib/geniusTemplate.js';

const text = (content) => ({ id: 't', type: 'text', content });
const input = (label, validation = 'text', regex = '') => ({ id: 'i', type: 'input', label, validation, regex });
const choice = (...pairs) => ({ id: 'c', type: 'choice', choices: pairs.map(([key, value]) => ({ id: key, key, value })) });

describe('the writer', () => {
  const glued = (block) => ({ ...block, gap: '' });
  it.each([
    ['a text block without the blanks around it', [text('  Dear ')], 'Dear'],
    ['blocks joined with one blank', [text('Dear'), input('Name'), text(',')], 'Dear $(input:Name:text) ,'],
    [
      'options as "key: value" joined by "/ "',
      [text('Take'), choice(['1', '500mg'], ['2', '1g']), text('daily'), input('Dose', 'number')],
      'Take (1: 500mg/ 2: 1g) daily $(input:Dose:number)',
    ],
    ['blanks typed at the edges of texts, never doubled', [text('Take '), choice(['1', 'a']), text(' daily')], 'Take (1: a) daily'],
    ['empty blocks left out, with no double blanks', [text('a'), text(''), text('  '), choice(), text('b')], 'a b'],
    ['a block keeps the gap it was read with', [text('Dear'), glued(input('Name')), glued(text(',')), { ...text('x'), gap: '\n\n' }], 'Dear$(input:Name:text),\n\nx'],
    ['a regex field with its pattern', [input('Code', 'regex', '^[A-Z]{3}$')], '$(input:Code:regex:^[A-Z]{3}$)'],
    ['a regex field with no pattern', [input('Label', 'regex')], '$(input:Label:regex)'],
    ['a pattern kept but not written once the validation is not regex', [input('N', 'number', 'x+')], '$(input:N:number)'],
    ['a group without options and empty texts write nothing', [text(''), choice(), text('')], ''],
    ['keys and values without their surrounding blanks', [choice([' a ', '  x  '])], '(a: x)'],
  ])('%s', (_, blocks, template) => {
    expect(writeTemplate(blocks)).toBe(template);
  });
});

// The segments the native parser gives for the templates below.
const seg = {
  text: (content) => ({ type: 'text', content }),
  input: (label, validation = 'text') => ({ type: 'input', label, validation }),
  choice: (index, ...pairs) => ({ type: 'choice', index, group: { choices: pairs.map(([key, value]) => ({ key, value })) } }),
};
const plain = (blocks) =>
  blocks.map(({ id: _id, ...rest }) => (rest.choices ? { ...rest, choices: rest.choices.map(({ id: _, ...c }) => c) } : rest));

describe('blocks from the parsed segments', () => {
  it('trims texts into gaps, defaults a missing validation and group, and keeps unknown segments as text', () => {
    const warned = [];
    const blocks = blocksFromSegments(
      [
        { type: 'text', content: 'Dear ' },
        { type: 'input', label: 'Name', validation: '', regex: null },
        { type: 'choice', group: { choices: [{ key: '1', value: 'a' }] }, index: 0 },
        { type: 'text', content: ' \n ' },
        { type: 'choice', index: 1 },
        { type: 'mystery', content: '??' },
      ],
      (type) => warned.push(type),
    );
    expect(plain(blocks)).toEqual([
      { type: 'text', content: 'Dear', gap: '' },
      { type: 'input', label: 'Name', validation: 'text', regex: '', gap: ' ' },
      { type: 'choice', choices: [{ key: '1', value: 'a' }], gap: '' },
      { type: 'choice', choices: [], gap: ' \n ' },
      { type: 'text', content: '??', gap: '' },
    ]);
    expect(warned).toEqual(['mystery']);
    expect(new Set(blocks.map((b) => b.id)).size).toBe(5);
  });

  it('takes neighbouring texts (a group the parser could not read) as one block', () => {
    expect(plain(blocksFromSegments([seg.text('Hi '), seg.text('( :x)'), seg.text(' there')]))).toEqual([
      { type: 'text', content: 'Hi ( :x) there', gap: '' },
    ]);
  });

  it('gives one empty text block for no segments, or only blanks', () => {
    expect(blocksFromSegments([]).map((b) => [b.type, b.content])).toEqual([['text', '']]);
    expect(blocksFromSegments([seg.text('  ')]).map((b) => [b.type, b.content])).toEqual([['text', '']]);
  });

  it.each([
    [
      'written by this editor',
      'Take (1: 500mg/ 2: 1g) daily for $(input:Days:number) days',
      [seg.text('Take '), seg.choice(0, ['1', '500mg'], ['2', '1g']), seg.text(' daily for '), seg.input('Days', 'number'), seg.text(' days')],
    ],
    [
      'written with nothing between the blocks',
      'Take(1: 500mg/ 2: 1g)daily for$(input:Days:number)days',
      [seg.text('Take'), seg.choice(0, ['1', '500mg'], ['2', '1g']), seg.text('daily for'), seg.input('Days', 'number'), seg.text('days')],
    ],
    [
      'with blanks and line breaks of its own',
      'Dear $(input:Name:text),\n\nBest (1: Ann/ 2: Bo)',
      [seg.text('Dear '), seg.input('Name'), seg.text(',\n\nBest '), seg.choice(0, ['1', 'Ann'], ['2', 'Bo'])],
    ],
  ])('a template %s reads back as it was written', (_, template, segments) => {
    expect(writeTemplate(blocksFromSegments(segments))).toBe(template);
  });
});

describe('moving a block', () => {
  const read = blocksFromSegments([seg.text('a'), seg.input('X'), seg.text('b'), seg.input('Y'), seg.text('c')]);
  it('joins the blocks around the moved ones with one blank, and keeps the other gaps', () => {
    expect(writeTemplate(read)).toBe('a$(input:X:text)b$(input:Y:text)c');
    expect(writeTemplate(moveBlock(read, 1, 1))).toBe('a b $(input:X:text) $(input:Y:text)c');
    expect(writeTemplate(moveBlock(read, 4, -1))).toBe('a$(input:X:text)b c $(input:Y:text)');
  });
  it('leaves the list alone past either end', () => {
    expect(moveBlock(read, 0, -1)).toBe(read);
    expect(moveBlock(read, 4, 1)).toBe(read);
  });
});

describe('"+ Add Option" key', () => {
  it.each([
    [[], '1'],
    [['1', '2', '3'], '4'],
    [['1', '3'], '2'],
    [['2', '3'], '1'],
    [['a', '1'], '2'],
    [[' 1 ', '2'], '3'],
  ])('after %j is %s', (keys, key) => {
    expect(nextOptionKey(keys.map((k) => ({ key: k, value: '' })))).toBe(key);
  });
});

describe('what the markup cannot carry', () => {
  it.each([
    ['a plain template', [text('a ) : ( / b'), input('Name (first)'), choice(['x_1', 'a: b / c'])], []],
    ['":" in a label', [input('a:b')], ['The label "a:b" cannot hold ":".']],
    ['an empty label', [input('')], ['An input field needs a label.']],
    ['")" in a regex', [input('R', 'regex', '^(a|b)$')], ['The regex pattern "^(a|b)$" cannot hold ")".']],
    ['")" in a regex that is not used', [input('R', 'text', '(a)')], []],
    ['")" in a value', [choice(['1', 'a)'])], ['The value "a)" cannot hold ")".']],
    ['a key outside letters, digits and "_"', [choice(['a-b', 'x'])], ['The key "a-b" may hold only letters A-Z, digits and "_".']],
    ['an empty key', [choice(['', 'x'])], ['The key "" may hold only letters A-Z, digits and "_".']],
    ['a value that would start another option', [choice(['1', 'a/ b: c'])], ['The value "a/ b: c" cannot hold "/" followed by a word and ":".']],
    ['an address in a value', [choice(['1', 'http://x.org:80/a'])], []],
  ])('%s', (_, blocks, problems) => {
    expect(templateProblems(blocks)).toEqual(problems);
  });

  it('an input block is written with its label as given', () => {
    expect(blockMarkup(input(' a b '))).toBe('$(input: a b :text)');
  });
});

describe('reading back as the blocks', () => {
  const t = (content) => ({ type: 'text', content });
  const choiceSegment = (index, ...keys) => ({ type: 'choice', index, group: { choices: keys.map((key) => ({ key, value: key })) } });
  it.each([
    ['the same segments, choice numbers aside', [t('a'), choiceSegment(1, 'x')], [[t('a')], [choiceSegment(0, 'x')]], true],
    ['texts split differently', [t('ab c')], [[t('ab')], [], [t(' c')]], true],
    ['markup typed in a text block that stays in it', [t('x'), choiceSegment(0, 'k')], [[t('x'), choiceSegment(0, 'k')]], true],
    ['a text that swallows the next block', [t('see '), choiceSegment(0, 'a')], [[t('see (a:')], [t('b)')]], false],
    ['a lost segment', [t('a')], [[t('a')], [choiceSegment(0, 'x')]], false],
  ])('%s', (_, whole, parts, expected) => {
    expect(readsBackAsBlocks(whole, parts)).toBe(expected);
  });
});
