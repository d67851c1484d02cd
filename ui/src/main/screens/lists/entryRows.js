// What the snippet, genius and power lists show of a record and how their
// search reads it.
import { GeniusIcon, PowerIcon } from '../../components/kindIcons.jsx';
import { withAnyTag } from '../../lib/tags.js';
import { contentPreview, htmlToPlainText } from '../../lib/text.js';

const SECRET_MASK = '••••••';

const has = (text, query) => typeof text === 'string' && text.toLowerCase().includes(query);
const anyTag = (record, query) => (record.tags ?? []).some((tag) => has(tag, query));

// A snippet's content as the search reads it: its text (a rich one's without
// markup) with white space runs as one blank, in lower case; worked out once
// per record the list holds.
const searchedContent = new WeakMap();
function contentText(snippet) {
  let text = searchedContent.get(snippet);
  if (text === undefined) {
    text = htmlToPlainText(snippet.content ?? '').replace(/\s+/g, ' ').toLowerCase();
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
  snippets: {
    // What the row shows is found too: the title and the content.
    matches: (s, q) =>
      has(s.name, q) || has(s.abbreviation, q) || anyTag(s, q) || has(s.title, q) || contentText(s).includes(q),
    badge: (s) => s.abbreviation,
    line: (s) => s.title || contentPreview(s.content),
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

// The rows to show: records carrying one of the filter's tags (all when the
// filter is empty), then those the search matches, in the records' order.
export function shownRows(records, reader, tagFilter, search) {
  const query = search.toLowerCase();
  const tagged = withAnyTag(records, tagFilter);
  return query === '' ? tagged : tagged.filter((record) => reader.matches(record, query));
}

// The filter without the tags no record carries any more.
export function carriedFilter(tagFilter, counts) {
  const carried = new Set(counts.map(([tag]) => tag));
  const kept = tagFilter.filter((tag) => carried.has(tag));
  return kept.length === tagFilter.length ? tagFilter : kept;
}
