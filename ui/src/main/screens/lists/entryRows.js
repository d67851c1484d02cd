// What the snippet, genius and power lists show of a record and how their
// search reads it.
import { GeniusIcon, PowerIcon } from '../../components/kindIcons.jsx';
import { carriesAnyTag } from '../../lib/tags.js';
import { contentPreview, htmlToPlainText } from '../../lib/text.js';

const SECRET_MASK = '••••••';

// Whether the text holds the query (in lower case) in any case. A text that
// holds it as it is needs no lower-cased copy: lower case maps the query's
// characters to themselves.
const has = (text, query) => typeof text === 'string' && (text.includes(query) || text.toLowerCase().includes(query));
const anyTag = (record, query) => (record.tags ?? []).some((tag) => has(tag, query));

// A snippet's content as the search reads it: its text (a rich one's without
// markup) with white space runs as one blank, in lower case; worked out once
// per record that holds a content (a list record has none: its line is
// `preview`, and no search keeps an entry for it).
const searchedContent = new WeakMap();
function contentText(snippet) {
  if (snippet.content == null) return '';
  let text = searchedContent.get(snippet);
  if (text === undefined) {
    text = htmlToPlainText(snippet.content).replace(/\s+/g, ' ').toLowerCase();
    searchedContent.set(snippet, text);
  }
  return text;
}

// A genius template's text before its first "(", trimmed; its first 30
// characters when that is empty; the whole template when it has no "(".
export function templateHead(template = '') {
  const open = template.indexOf('(');
  if (open < 0) return template;
  const head = template.slice(0, open).trim();
  return head || [...template].slice(0, 30).join('');
}

const COUNTED = [
  ['text', 'Text'],
  ['tab', 'Tab'],
  ['enter', 'Enter'],
  ['launch', 'Launch'],
];

// "2×Text, 1×Tab": the steps by kind, browser steps not counted.
export function elementCounts(elements = []) {
  return COUNTED.map(([type, label]) => [elements.filter((e) => e.type === type).length, label])
    .filter(([n]) => n > 0)
    .map(([n, label]) => `${n}×${label}`)
    .join(', ');
}

const lastPathPart = (path) => path.split(/[/\\]/).pop();

// One step as the list describes it; secret text is masked. Browser steps
// have no description.
function describeStep(element) {
  switch (element.type) {
    case 'text': {
      if (element.secret) return SECRET_MASK;
      const text = [...(element.content ?? '')];
      return text.length > 15 ? `${text.slice(0, 15).join('')}...` : text.join('');
    }
    case 'launch':
      return element.path ? `Launch: ${lastPathPart(element.path)}` : 'Launch: App';
    case 'tab':
      return 'Tab';
    case 'enter':
      return 'Enter';
    default:
      return null;
  }
}

// "Hello → Tab → ••••••": the steps of a power snippet.
export const elementSummary = (elements = []) =>
  elements
    .map(describeStep)
    .filter((part) => part !== null)
    .join(' → ');

// The summary as the search reads it: secret steps are left out entirely.
const searchableSummary = (elements = []) => elementSummary(elements.filter((e) => !(e.type === 'text' && e.secret)));

export const ROW_READERS = {
  // A snippet's list record has no content but the line its row shows (its
  // title, else `preview`); a record without either takes the whole snippet
  // (`whole`) once that is held, and shows nothing before.
  snippets: {
    // What the row shows is found too: the title, else the content's line.
    matches: (s, q) =>
      has(s.name, q) ||
      has(s.abbreviation, q) ||
      anyTag(s, q) ||
      has(s.title, q) ||
      has(s.preview, q) ||
      contentText(s).includes(q),
    badge: (s) => s.abbreviation,
    line: (s, whole) => s.title || s.preview || (whole ? contentPreview(whole.content) : ''),
    needsWhole: (s) => !s.title && s.preview === undefined,
  },
  genius: {
    matches: (g, q) => has(g.abbreviation, q) || has(g.template, q) || has(g.title, q) || anyTag(g, q),
    icon: GeniusIcon,
    badge: (g) => g.abbreviation,
    line: (g) => g.title || templateHead(g.template),
  },
  power: {
    matches: (p, q) =>
      has(p.abbreviation, q) ||
      has(p.shortcut, q) ||
      has(p.title, q) ||
      anyTag(p, q) ||
      has(searchableSummary(p.elements), q),
    icon: PowerIcon,
    shortcut: (p) => p.shortcut || null,
    badge: (p) => p.abbreviation,
    line: (p) => p.title || elementCounts(p.elements),
    tooltip: (p) => elementSummary(p.elements),
  },
};

// The rows a search shows, found in the records' order a part at a time, so
// that a key typed over a hundred thousand records draws its first rows as
// soon as over ten: `found` holds the rows found so far, the first of the
// whole answer in order, and `parts` the candidates not tested yet, each
// [records, from, to] (`to` excluded), tested from `part`, `at`. A search
// carries the records, reader, tag filter and query it answers.
function searchOf(key, parts, test) {
  return { ...key, found: [], parts, part: 0, at: parts[0]?.[1] ?? 0, test };
}

// The candidates of a search not tested yet, as parts.
function untested(search) {
  if (search.part >= search.parts.length) return [];
  const [records, , to] = search.parts[search.part];
  return [[records, search.at, to], ...search.parts.slice(search.part + 1)];
}

// Tests the candidates of the search in order until it has found `wanted`
// rows or tested `limit` more candidates (both unbounded when left out);
// answers whether every candidate was tested.
export function searchFurther(search, { wanted = Infinity, limit = Infinity } = {}) {
  const { parts, test, found } = search;
  let left = limit;
  while (search.part < parts.length) {
    const [records, , to] = parts[search.part];
    let at = search.at;
    while (at < to && found.length < wanted && left > 0) {
      const record = records[at];
      at += 1;
      left -= 1;
      if (test(record)) found.push(record);
    }
    search.at = at;
    if (at < to) return false;
    search.part += 1;
    search.at = parts[search.part]?.[1] ?? 0;
  }
  return true;
}

export const searchDone = (search) => search.part >= search.parts.length;

// Every row of the search, its rest tested now.
export function allRows(search) {
  searchFurther(search);
  return search.found;
}

// The search for records carrying one of the filter's tags (all when the
// filter is empty) that match the search text. When only the search text
// changed, and it holds the previous one (a key typed at either end), the
// previous search's rows and its untested candidates are searched instead
// of every record, as a record that holds the longer text holds the shorter
// one too. Nothing is tested until `searchFurther` asks.
export function narrowedSearch(previous, records, reader, tagFilter, search) {
  const query = search.toLowerCase();
  const key = { records, reader, tagFilter, query };
  const narrows =
    previous !== null &&
    previous.records === records &&
    previous.reader === reader &&
    previous.tagFilter === tagFilter &&
    query.includes(previous.query);
  if (narrows && query === previous.query) return previous;
  // The previous search's untested candidates were not tested for the tags
  // either.
  const tagged = (record) => carriesAnyTag(record, tagFilter);
  const test = query === '' ? tagged : (record) => tagged(record) && reader.matches(record, query);
  if (narrows) return searchOf(key, [[previous.found, 0, previous.found.length], ...untested(previous)], test);
  // Every record, found as it is.
  if (query === '' && tagFilter.length === 0) return { ...searchOf(key, [], test), found: records };
  return searchOf(key, [[records, 0, records.length]], test);
}

// The filter without the tags no record carries any more.
export function carriedFilter(tagFilter, counts) {
  const carried = new Set(counts.map(([tag]) => tag));
  const kept = tagFilter.filter((tag) => carried.has(tag));
  return kept.length === tagFilter.length ? tagFilter : kept;
}
