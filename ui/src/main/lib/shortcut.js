// The shortcut recorder's rules, and what makes a shortcut or a trigger key
// valid. A shortcut is modifiers and one printable key joined by "+"; the
// native side matches the key by its unshifted character, so a function key,
// an arrow or Space can never be one, and a shortcut needs Ctrl, Alt or Win
// (Shift alone would take that character away from every application).

export const MODIFIER_NAMES = ['Ctrl', 'Alt', 'Shift', 'Win'];
const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'OS', 'AltGraph']);

// The printable keys the native matcher knows, by their unshifted character.
const PRINTABLE = /^[A-Z0-9`\-=[\];'\\,./]$/;
const CODE_CHARACTERS = {
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Semicolon: ';',
  Quote: "'",
  Backslash: '\\',
  Comma: ',',
  Period: '.',
  Slash: '/',
};

function heldModifiers(event) {
  const held = [];
  if (event.ctrlKey) held.push('Ctrl');
  if (event.altKey) held.push('Alt');
  if (event.shiftKey) held.push('Shift');
  if (event.metaKey) held.push('Win');
  return held;
}

// The name of a pressed key: its unshifted character for a printable key (so
// Ctrl+Shift+1 reads "1", not "!"), else a single character upper-cased, else
// the key's own name ("F5", "Enter").
export function keyName(event) {
  const code = event.code ?? '';
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (CODE_CHARACTERS[code]) return CODE_CHARACTERS[code];
  return event.key.length === 1 ? event.key.toUpperCase() : event.key;
}

export const isModifierKey = (event) => MODIFIER_KEYS.has(event.key);

// The recorder's text after a key press.
export function recordKeyDown(event) {
  const held = heldModifiers(event);
  if (isModifierKey(event)) return held.length ? `${held.join('+')}...` : '';
  return [...held, keyName(event)].join('+');
}

// The recorder's text after a key release: an unfinished text is dropped once
// no modifier is held.
export function recordKeyUp(text, event) {
  const unfinished = text === '' || text.endsWith('...');
  return unfinished && heldModifiers(event).length === 0 ? '' : text;
}

// Whether the text is a shortcut the program can use: one printable key and
// at least one of Ctrl, Alt and Win, each named once.
export function isValidShortcut(text) {
  if (typeof text !== 'string' || text === '') return false;
  const pieces = text.split('+');
  const key = pieces.pop();
  if (!PRINTABLE.test(key)) return false;
  if (new Set(pieces).size !== pieces.length) return false;
  if (!pieces.every((piece) => MODIFIER_NAMES.includes(piece))) return false;
  return pieces.some((piece) => piece !== 'Shift');
}


// Why the recorder's text cannot be confirmed, for the user; null when it
// can, or when nothing has been pressed yet.
export function shortcutProblem(text) {
  if (typeof text !== 'string' || text === '' || isValidShortcut(text)) return null;
  if (text.endsWith('...')) return 'Now press a letter, digit or punctuation key with the held keys.';
  const pieces = text.split('+');
  const key = pieces.pop();
  if (!PRINTABLE.test(key)) {
    const named = key.trim() === '' ? 'Space' : key;
    return `${named} cannot be part of a shortcut: use a letter, digit or punctuation key.`;
  }
  if (new Set(pieces).size !== pieces.length || !pieces.every((piece) => MODIFIER_NAMES.includes(piece))) {
    return 'Use each of Ctrl, Alt, Shift and Win at most once.';
  }
  return 'A shortcut needs Ctrl, Alt or Win as well.';
}

// "F1" to "F24", no leading zero, in any letter case.
export function isValidFKey(text) {
  return /^F([1-9]|1[0-9]|2[0-4])$/.test(String(text).toUpperCase());
}
