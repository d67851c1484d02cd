// The genius editor's blocks and the template markup they stand for:
//   text:   its content, unchanged;
//   input:  "$(input:" label ":" validation [":" pattern] ")";
//   choice: "(" key ": " value { "/ " key ": " value } ")".
// Blocks are written one after the other, with nothing added between them.
// The native parser reads the markup back; `blockProblems` names what a block
// holds that the markup cannot carry, so that it is never saved.
import { shortLocalId } from './localId.js';

export const newTextBlock = () => ({ id: shortLocalId(), type: 'text', content: '' });
export const newInputBlock = () => ({ id: shortLocalId(), type: 'input', label: 'Value', validation: 'text', regex: '' });
export const newChoiceBlock = () => ({
  id: shortLocalId(),
  type: 'choice',
  choices: [{ id: shortLocalId(), key: '1', value: 'Option 1' }],
});

export function blockMarkup(block) {
  switch (block.type) {
    case 'text':
      return block.content;
    case 'input':
      return block.validation === 'regex' && block.regex
        ? `$(input:${block.label}:regex:${block.regex})`
        : `$(input:${block.label}:${block.validation})`;
    case 'choice':
      if (block.choices.length === 0) return '';
      return `(${block.choices.map((c) => `${c.key.trim()}: ${c.value.trim()}`).join('/ ')})`;
    default:
      return '';
  }
}

export const writeTemplate = (blocks) => blocks.map(blockMarkup).join('');

// The blocks of a parsed template's segments (one empty text block when there
// are none); `warn` hears of segments of an unknown type, kept as text.
export function blocksFromSegments(segments, warn = () => {}) {
  const blocks = (segments ?? []).map((segment) => {
    switch (segment.type) {
      case 'text':
        return { id: shortLocalId(), type: 'text', content: segment.content ?? '' };
      case 'input':
        return {
          id: shortLocalId(),
          type: 'input',
          label: segment.label ?? '',
          validation: segment.validation || 'text',
          regex: segment.regex ?? '',
        };
      case 'choice':
        return {
          id: shortLocalId(),
          type: 'choice',
          choices: (segment.group?.choices ?? []).map((c) => ({ id: shortLocalId(), key: c.key, value: c.value })),
        };
      default:
        warn(segment.type);
        return { id: shortLocalId(), type: 'text', content: segment.content ?? '' };
    }
  });
  return blocks.length ? blocks : [newTextBlock()];
}

// The smallest positive whole number that no option has as its key.
export function nextOptionKey(choices) {
  const used = new Set(choices.map((c) => c.key.trim()));
  let key = 1;
  while (used.has(String(key))) key += 1;
  return String(key);
}

const KEY = /^[A-Za-z0-9_]+$/;
// A "/" that the parser would read as the start of another option.
const OPTION_START = /\/\s*[A-Za-z0-9_]+\s*:/;

// What the markup cannot carry in this block, as messages for the user.
export function blockProblems(block) {
  const problems = [];
  if (block.type === 'input') {
    if (block.label === '') problems.push('An input field needs a label.');
    if (block.label.includes(':')) problems.push(`The label "${block.label}" cannot hold ":".`);
    if (block.validation === 'regex' && block.regex.includes(')'))
      problems.push(`The regex pattern "${block.regex}" cannot hold ")".`);
  } else if (block.type === 'choice') {
    for (const { key, value } of block.choices) {
      if (!KEY.test(key.trim())) problems.push(`The key "${key}" may hold only letters A-Z, digits and "_".`);
      if (value.includes(')')) problems.push(`The value "${value}" cannot hold ")".`);
      else if (OPTION_START.test(value))
        problems.push(`The value "${value}" cannot hold "/" followed by a word and ":".`);
    }
  }
  return problems;
}

export const templateProblems = (blocks) => blocks.flatMap(blockProblems);

// Segments compared without the choice groups' running numbers, with
// neighbouring texts joined.
function comparable(segments) {
  const out = [];
  for (const segment of segments) {
    if (segment.type === 'text' && out.at(-1)?.type === 'text') {
      out.at(-1).content += segment.content;
    } else {
      const { index: _index, ...rest } = segment;
      out.push({ ...rest });
    }
  }
  return JSON.stringify(out);
}

// Whether the parse of the whole template gives what the parses of its
// blocks' own markup give one after the other: false when markup typed in a
// text block runs into the block after it.
export const readsBackAsBlocks = (whole, parts) => comparable(whole) === comparable(parts.flat());

export const CROSSING_MESSAGE =
  'The template would not read back as these blocks: the markup in one block runs into the next.';
