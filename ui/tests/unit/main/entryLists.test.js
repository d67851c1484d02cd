import { describe, expect, it } from 'vitest';
import { trimAbbreviation } from '../../../src/main/lib/abbreviation.js';
import { clickRow, dragOverRow, openedFromOutside, rightClickRow } from '../../../src/main/lib/selection.js';
import {
  allDisabledTags,
  commaTagCompletion,
  tagCompletion,
  splitTags,
  allTags,
  tagCounts,
  withAnyTag,
} from '../../../src/main/lib/tags.js';
import { isListUndoKey, isTypingTarget } from '../../../src/main/lib/undoShortcut.js';
import {
  ROW_READERS,
  allRows,
  carriedFilter,
  elementCounts,
  elementSummary,
  narrowedSearch,
  searchDone,
  searchFurther,
  templateHead,
} from '../../../src/main/screens/lists/entryRows.js';
import { undoDescriptions } from '../../../src/main/screens/lists/listKinds.js';

const ROWS = ['r0', 'r1', 'r2', 'r3', 'r4', 'r5', 'r6', 'r7'];
const start = { selected: [], anchor: -1 };
const click = (state, index, keys = '') =>
  clickRow(state, ROWS, index, { ctrl: keys.includes('ctrl'), shift: keys.includes('shift') });

describe('row selection', () => {
  // Each case: clicks from an empty selection, then the selection and anchor.
  it.each([
    ['a plain click selects the row alone', [[3]], ['r3'], 3],
    ['a second plain click replaces it', [[3], [5]], ['r5'], 5],
    ['Ctrl adds a row and moves the anchor', [[2], [6, 'ctrl']], ['r2', 'r6'], 6],
    ['Ctrl on a selected row takes it out', [[2], [6, 'ctrl'], [2, 'ctrl']], ['r6'], 2],
    ['Shift with no anchor selects just the row', [[4, 'shift']], ['r4'], 4],
    ['Shift takes the range from the anchor, anchor kept', [[2], [5, 'shift']], ['r2', 'r3', 'r4', 'r5'], 2],
    ['Shift upwards', [[5], [3, 'shift']], ['r3', 'r4', 'r5'], 5],
    ['Shift after Ctrl replaces the selection', [[2], [6, 'ctrl'], [4, 'shift']], ['r4', 'r5', 'r6'], 6],
    ['Ctrl+Shift adds the range', [[2], [6, 'ctrl'], [4, 'ctrl shift']], ['r2', 'r6', 'r4', 'r5'], 6],
    ['Shift onto the anchor itself', [[3], [3, 'shift']], ['r3'], 3],
  ])('%s', (_, clicks, selected, anchor) => {
    const state = clicks.reduce((s, [index, keys]) => click(s, index, keys), start);
    expect(state).toEqual({ selected, anchor });
  });

  it('a Shift range from an anchor past the shown rows stops at the last row', () => {
    expect(clickRow({ selected: [], anchor: 9 }, ROWS, 6, { shift: true }).selected).toEqual(['r6', 'r7']);
  });

  it('right-click, drag and an outside open', () => {
    const three = { selected: ['r1', 'r2', 'r3'], anchor: 3 };
    expect(rightClickRow(three, 'r2')).toBe(three);
    expect(rightClickRow(three, 'r6')).toEqual({ selected: ['r6'], anchor: 3 });
    expect(dragOverRow(three, 'r4').selected).toEqual(['r1', 'r2', 'r3', 'r4']);
    expect(dragOverRow(three, 'r2')).toBe(three);
    expect(openedFromOutside(three, 'r7')).toEqual({ selected: ['r7'], anchor: 3 });
    const one = { selected: ['r7'], anchor: 0 };
    expect(openedFromOutside(one, 'r7')).toBe(one);
  });
});

describe('tags', () => {
  const records = [
    { id: 'a', tags: ['web', 'work'], disabled: true },
    { id: 'b', tags: ['work', 'home'] },
    { id: 'c', tags: ['work'], disabled: true },
    { id: 'd', tags: ['home', 'Webinar'], disabled: true },
  ];

  it('counts tags most carried first, ties in first-met order', () => {
    expect(tagCounts(records)).toEqual([
      ['work', 3],
      ['home', 2],
      ['web', 1],
      ['Webinar', 1],
    ]);
    expect([...allDisabledTags(records)].sort()).toEqual(['Webinar', 'web']);
  });

  const ordered = ['work', 'web', 'Webinar', 'home'];
  it.each([
    ['w', 'ork'],
    ['work, w', 'eb'],
    ['work,w', 'eb'],
    ['work,   W', 'eb'],
    ['WE', 'b'],
    ['web', 'inar'],
    ['web, webinar, w', 'ork'],
    ['work, web, w', 'ebinar'],
    ['work, ', ''],
    ['', ''],
    ['x', ''],
    ['home', ''],
  ])('the list dialog completes %j with %j', (text, suffix) => {
    expect(commaTagCompletion(text, ordered)).toBe(suffix);
  });

  it('splits a tag text at commas, dropping blanks', () => {
    expect(splitTags(' a , b,, ,c ')).toEqual(['a', 'b', 'c']);
    expect(splitTags(' , ,')).toEqual([]);
  });

  it.each([
    ['w', [], 'Webinar'.slice(1)],
    ['we', ['Webinar'], 'b'],
    ['wo', ['work'], ''],
    ['WOR', [], 'k'],
    ['work', [], ''],
    ['', [], ''],
  ])('the editor completes %j (carrying %j) with %j', (input, carried, suffix) => {
    // Candidates once each, by character code: capitals first.
    const candidates = allTags(records);
    expect(candidates).toEqual(['Webinar', 'home', 'web', 'work']);
    expect(tagCompletion(input, candidates, carried)).toBe(suffix);
  });
});

describe('rows and search', () => {
  const power = [
    {
      id: 'p1',
      abbreviation: 'login',
      elements: [
        { type: 'text', content: 'alice@example.com' },
        { type: 'tab' },
        { type: 'text', content: 'hunter2', secret: true },
        { type: 'enter' },
      ],
      tags: [],
    },
    { id: 'p2', abbreviation: 'site', elements: [{ type: 'browser', config: {} }], tags: [] },
    { id: 'p3', abbreviation: 'go', elements: [{ type: 'launch', path: 'C:\\Tools\\app.exe' }, { type: 'launch', path: '' }], tags: [] },
  ];
  const search = (records, reader, query, filter = []) =>
    allRows(narrowedSearch(null, records, reader, filter, query)).map((r) => r.id);

  it('masks secret text in the power summary and never searches it', () => {
    expect(elementSummary(power[0].elements)).toBe('alice@example.c... → Tab → •••••• → Enter');
    expect(search(power, ROW_READERS.power, 'hunter')).toEqual([]);
    expect(search(power, ROW_READERS.power, '•')).toEqual([]);
    expect(search(power, ROW_READERS.power, 'ALICE')).toEqual(['p1']);
    expect(search(power, ROW_READERS.power, 'enter')).toEqual(['p1']);
    expect(search(power, ROW_READERS.power, 'app.exe')).toEqual(['p3']);
    expect(elementSummary(power[2].elements)).toBe('Launch: app.exe → Launch: App');
  });

  it('counts power steps by kind, browser steps left out', () => {
    expect(elementCounts(power[0].elements)).toBe('2×Text, 1×Tab, 1×Enter');
    expect(elementCounts(power[1].elements)).toBe('');
    expect(elementCounts(power[2].elements)).toBe('2×Launch');
  });

  it.each([
    ['Dear (name: Ann/ Bob)', 'Dear'],
    ['  (a: b) rest', '  (a: b) rest'.slice(0, 30)],
    ['no choices here', 'no choices here'],
  ])('the genius row head of %j', (template, head) => {
    expect(templateHead(template)).toBe(head);
  });

  it('filters by tag and search together, in the records order', () => {
    const snippets = [
      { id: 's1', name: 'sig', abbreviation: 'sig', tags: ['work'] },
      { id: 's2', name: 'addr', abbreviation: 'addr', tags: ['home'] },
      { id: 's3', name: 'site', abbreviation: 'site', tags: ['work', 'web'] },
    ];
    expect(search(snippets, ROW_READERS.snippets, 's', ['work'])).toEqual(['s1', 's3']);
    expect(search(snippets, ROW_READERS.snippets, 'si', ['home', 'web'])).toEqual(['s3']);
    expect(search(snippets, ROW_READERS.snippets, 'WE')).toEqual(['s3']);
  });

  it('finds a snippet by what its row shows: the title and the content, markup left out', () => {
    const snippets = [
      { id: 's1', name: 'a1', abbreviation: 'a1', title: 'Home Address', content: 'x', tags: [] },
      { id: 's2', name: 'a2', abbreviation: 'a2', content: 'Kind  regards,\nAnn', tags: [] },
      { id: 's3', name: 'a3', abbreviation: 'a3', content: '<p>Best <b>wishes</b></p>', isRichText: true, tags: [] },
    ];
    expect(search(snippets, ROW_READERS.snippets, 'address')).toEqual(['s1']);
    expect(search(snippets, ROW_READERS.snippets, 'kind regards, ann')).toEqual(['s2']);
    expect(search(snippets, ROW_READERS.snippets, 'best wishes')).toEqual(['s3']);
    expect(search(snippets, ROW_READERS.snippets, '<b>')).toEqual([]);
  });

  // Each case: the searches typed one after another, under a tag filter;
  // every step must show what a search of all records shows, whether it
  // narrowed or not, and however many rows the last search had found when
  // the next key came (none, one, all).
  const typings = [
    ['keys typed at the end', ['g', 'gr', 'gre', 'greet'], []],
    ['a key typed at the start', ['eet', 'reet', 'Greet'], []],
    ['keys taken back', ['greet', 'gre', 'g', ''], []],
    ['a text that does not hold the last', ['work', 'wor', 'home', 'homes'], []],
    ['the same text again', ['ho', 'ho'], []],
    ['keys typed at the end under a tag filter', ['', 'g', 'gr', 'gre'], ['work']],
    ['keys taken back under a tag filter', ['gre', 'g', ''], ['work']],
  ];
  const typed = typings.flatMap(([name, searches, filter]) =>
    [0, 1, Infinity].map((found) => [name, found, searches, filter]),
  );
  it.each(typed)(
    'narrows the rows as the search grows: %s, %s found before the next key',
    (_, found, searches, filter) => {
      const records = [
        { id: 'a', name: 'Greeting', abbreviation: 'gr', preview: 'Dear Ann', tags: ['work'] },
        { id: 'b', name: 'Sign', abbreviation: 'sig', preview: 'Kind greetings', tags: ['home'] },
        { id: 'c', name: 'Address', abbreviation: 'adr', title: 'Home', tags: [] },
        { id: 'd', name: 'Agenda', abbreviation: 'ag', preview: 'Items', tags: ['work'] },
        { id: 'e', name: 'Meeting', abbreviation: 'mt', preview: 'Greetings from home', tags: ['work'] },
      ];
      const reader = ROW_READERS.snippets;
      const everyMatch = (text) => withAnyTag(records, filter).filter((r) => reader.matches(r, text.toLowerCase()));
      // The search after the first `count` searches typed, each of which had
      // found `found` rows when the next came.
      const typedTo = (count) => {
        let previous = null;
        for (const text of searches.slice(0, count)) {
          previous = narrowedSearch(previous, records, reader, filter, text);
          searchFurther(previous, { wanted: found });
        }
        return previous;
      };
      searches.forEach((text, at) => {
        const typed = typedTo(at + 1);
        expect(typed.found).toEqual(everyMatch(text).slice(0, typed.found.length));
        expect(allRows(typed)).toEqual(everyMatch(text));
      });
    },
  );

  it('finds the rows asked for first and the rest when asked, in order', () => {
    const records = Array.from({ length: 10 }, (_, i) => ({ id: `s${i}`, name: i % 2 ? 'odd' : 'even', tags: [] }));
    const odd = narrowedSearch(null, records, ROW_READERS.snippets, [], 'odd');
    expect(searchFurther(odd, { wanted: 2 })).toBe(false);
    expect(odd.found.map((r) => r.id)).toEqual(['s1', 's3']);
    expect(searchFurther(odd, { limit: 3 })).toBe(false);
    expect(odd.found.map((r) => r.id)).toEqual(['s1', 's3', 's5']);
    expect(searchFurther(odd)).toBe(true);
    expect(searchDone(odd)).toBe(true);
    expect(odd.found.map((r) => r.id)).toEqual(['s1', 's3', 's5', 's7', 's9']);
  });

  it('searches every record again once the records or the tag filter changed', () => {
    const records = [{ id: 'a', name: 'alpha', abbreviation: 'al', tags: ['work'] }];
    const work = ['work'];
    const before = narrowedSearch(null, records, ROW_READERS.snippets, work, 'al');
    const more = [...records, { id: 'b', name: 'also', abbreviation: 'als', tags: ['work'] }];
    expect(allRows(narrowedSearch(before, more, ROW_READERS.snippets, work, 'als')).map((r) => r.id)).toEqual(['b']);
    const none = narrowedSearch(null, records, ROW_READERS.snippets, ['home'], 'al');
    expect(allRows(narrowedSearch(none, records, ROW_READERS.snippets, work, 'alp')).map((r) => r.id)).toEqual(['a']);
  });

  it('drops filter tags no record carries, keeping the same filter otherwise', () => {
    const filter = ['work', 'gone'];
    expect(carriedFilter(filter, [['work', 2]])).toEqual(['work']);
    const kept = ['work'];
    expect(carriedFilter(kept, [['work', 2]])).toBe(kept);
    expect(carriedFilter(['gone'], [])).toEqual([]);
  });

  it('names the count in undo descriptions', () => {
    expect(undoDescriptions.delete(1, 'genius snippet')).toBe('Deleted 1 genius snippet');
    expect(undoDescriptions.addTags(3, 'snippet')).toBe('Added tags to 3 snippets');
    expect(undoDescriptions.removeTags(2, 'power snippet')).toBe('Removed tags from 2 power snippets');
    expect(undoDescriptions.toggle(2, 'snippet')).toBe('Toggled 2 snippets');
  });
});

describe('the list undo key', () => {
  const element = (tagName, extra = {}) => ({ nodeType: 1, tagName, ...extra });
  it.each([
    ['the page', element('DIV'), true],
    ['a button', element('BUTTON'), true],
    ['a text field', element('INPUT'), false],
    ['a text area', element('TEXTAREA'), false],
    ['a select', element('SELECT'), false],
    ['editable content', element('P', { isContentEditable: true }), false],
  ])('Ctrl+Z in %s undoes the list: %s', (_, target, undoes) => {
    expect(isTypingTarget(target)).toBe(!undoes);
    expect(isListUndoKey({ ctrlKey: true, metaKey: false, key: 'z', target })).toBe(undoes);
    expect(isListUndoKey({ ctrlKey: false, metaKey: true, key: 'z', target })).toBe(undoes);
  });
  it('needs Ctrl or Meta and a lower-case z', () => {
    const target = element('DIV');
    expect(isListUndoKey({ ctrlKey: false, metaKey: false, key: 'z', target })).toBe(false);
    expect(isListUndoKey({ ctrlKey: true, metaKey: false, key: 'Z', target })).toBe(false);
  });
});

describe('abbreviations', () => {
  it.each([
    ['  sig ', 'sig'],
    ['\tsig\n', 'sig'],
    ['a b', 'a b'],
    ['   ', ''],
    [undefined, ''],
  ])('%j is kept as %j', (typed, kept) => {
    expect(trimAbbreviation(typed)).toBe(kept);
  });
});
