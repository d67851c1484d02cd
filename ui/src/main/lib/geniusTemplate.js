// The genius editor's blocks and the template markup they stand for:
//   text:   its content without the blanks around it;
//   input:  "$(input:" label ":" validation [":" pattern] ")";
//   choice: "(" key ": " value { "/ " key ": " value } ")".
// Blocks that write nothing are left out; the others are joined with one
// blank. A block read back from a stored template keeps, as its `gap`, the
// white space that stood before it there (none in a template written by an
// earlier editor, which joined blocks with nothing), so the template reads as
// before wherever its blocks keep their places.
// The native parser reads the markup back; `blockProblems` names what a block
// holds that the markup cannot carry, so that it is never saved.
import { swap } from './listMoves.js';
import { shortLocalId } from './localId.js';

export const newTextBlock = () => ({ id: shortLocalId(), type: 'text', content: '' });
export const newInputBlock = () => ({ id: shortLocalId(), type: 'input', label: 'Value', validation: 'text', regex: '' });
export const newChoiceBlock = () => ({
  id: shortLocalId(),
  type: 'choice',
  choices: [{ id: shortLocalId(), key: '1', value: 'Option 1' }],
});

const BLANK = ' ';

export function blockMarkup(block) {
  switch (block.type) {
    case 'text':
      return block.content.trim();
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

// The template as written, in pieces: each block's markup, with the gap
// before it ahead of every piece but the first.
export function writtenPieces(blocks) {
  const pieces = [];
  for (const block of blocks) {
    const markup = blockMarkup(block);
    if (markup === '') continue;
    if (pieces.length > 0) pieces.push(block.gap ?? BLANK);
    pieces.push(markup);
  }
  return pieces;
}

export const writeTemplate = (blocks) => writtenPieces(blocks).join('');

// Neighbouring text segments as one (a choice group the parser could not read
// is a text segment of its own).
function joinTexts(segments) {
  const joined = [];
  for (const segment of segments) {
    const last = joined.at(-1);
    if (segment.type === 'text' && last?.type === 'text') last.content += segment.content ?? '';
    else joined.push(segment.type === 'text' ? { ...segment, content: segment.content ?? '' } : segment);
  }
  return joined;
}

function blockOf(segment, warn) {
  switch (segment.type) {
    case 'text':
      return { id: shortLocalId(), type: 'text', content: segment.content };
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
}

// The blocks of a parsed template's segments (one empty text block when there
// are none): texts trimmed, each block with the white space that stood before
// it as its gap; `warn` hears of segments of an unknown type, kept as text.
export function blocksFromSegments(segments, warn = () => {}) {
  const blocks = [];
  let gap = '';
  for (const segment of joinTexts(segments ?? [])) {
    const block = blockOf(segment, warn);
    if (block.type === 'text') {
      const [, before, content, after] = /^(\s*)([\s\S]*?)(\s*)$/.exec(block.content);
      if (content === '') {
        gap += before;
        continue;
      }
      blocks.push({ ...block, content, gap: gap + before });
      gap = after;
    } else {
      blocks.push({ ...block, gap });
      gap = '';
    }
  }
  return blocks.length ? blocks : [newTextBlock()];
}

// The blocks with the one at `index` swapped with its neighbour `step` (-1 or
// 1) away. The junctions around the two take the plain blank: a gap belongs
// to the neighbours it stood between.
export function moveBlock(blocks, index, step) {
  const moved = swap(blocks, index, index + step);
  if (moved === blocks) return blocks;
  const first = Math.min(index, index + step);
  for (let i = first; i <= first + 2 && i < moved.length; i += 1) {
    const { gap: _gap, ...plain } = moved[i];
    moved[i] = plain;
  }
  return moved;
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
