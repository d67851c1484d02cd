// The mirrored keyboard's built-in table, the keys the editor draws, and the
// editor's rules. The stored custom map holds only the keys whose mirror
// differs from the built-in table.

const PAIRS = [
  ['1', '0'], ['2', '9'], ['3', '8'], ['4', '7'], ['5', '6'],
  ['Q', 'P'], ['W', 'O'], ['E', 'I'], ['R', 'U'], ['T', 'Y'],
  ['A', 'Ñ'], ['S', 'L'], ['D', 'K'], ['F', 'J'], ['G', 'H'],
  ['`', '='], ['-', '\\'], ['[', ']'],
  ['Z', '/'], ['X', '.'], ['C', ','], ['V', 'M'], ['B', 'N'],
];

export const defaultMirrorMap = Object.freeze(
  Object.fromEntries(PAIRS.flatMap(([a, b]) => [[a, b], [b, a]])),
);

export const mirrorKeyboardRows = [
  ['`', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '='],
  ['Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '[', ']', '\\'],
  ['A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 'Ñ', "'"],
  ['Z', 'X', 'C', 'V', 'B', 'N', 'M', ',', '.', '/'],
];

export const initialEditor = (stored) => ({
  table: { ...defaultMirrorMap, ...(stored ?? {}) },
  source: null,
  mode: 'view',
});

// The editor after a click on a key.
export function clickKey(editor, key) {
  if (editor.mode !== 'edit') return editor;
  if (editor.source === null) return { ...editor, source: key };
  if (editor.source === key) return { ...editor, source: null };
  const table = { ...editor.table, [editor.source]: key, [key]: editor.source };
  return { ...editor, table, source: null };
}

export const startEditing = (editor) => ({ ...editor, mode: 'edit', source: null });
export const doneEditing = (editor) => ({ ...editor, mode: 'view', source: null });
export const resetToDefault = (editor) => ({ ...editor, table: { ...defaultMirrorMap }, source: null });

// The entries of the table that differ from the built-in one.
export function mirrorDifference(table) {
  return Object.fromEntries(
    Object.entries(table).filter(([key, mirror]) => defaultMirrorMap[key] !== mirror),
  );
}

// How a key is drawn, first that applies.
export function keyStyle(editor, key) {
  if (editor.source === key) return 'source';
  if (editor.mode === 'edit' && editor.source !== null) return 'target';
  const mirror = editor.table[key];
  if (mirror !== undefined && mirror !== defaultMirrorMap[key]) return 'custom';
  return mirror === undefined ? 'none' : 'default';
}

export function instruction(editor) {
  if (editor.mode === 'view') {
    return 'Click "Edit" to customize which keys mirror to which. Keys with custom mappings are highlighted in amber.';
  }
  if (editor.source !== null) return `Now click the key that "${editor.source}" should mirror to.`;
  return 'Click any key to select it as the source, then click another key to set it as the mirror target.';
}
