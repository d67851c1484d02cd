// Edits which key mirrors to which; stores only the keys that differ from the
// built-in table.
import { useState } from 'preact/hooks';
import {
  clickKey,
  doneEditing,
  initialEditor,
  instruction,
  keyStyle,
  mirrorDifference,
  mirrorKeyboardRows,
  resetToDefault,
  startEditing,
} from '../lib/keymap.js';
import { Modal } from './controls.jsx';

export function KeyMapEditor({ stored, layout, onSave, onClose }) {
  const [editor, setEditor] = useState(() => initialEditor(stored));
  const storedEntries = Object.entries(stored);
  return (
    <Modal
      title="Customize Key Mappings"
      wide
      onClose={onClose}
      footer={
        <>
          <button type="button" class="button secondary" onClick={onClose}>
            Cancel
          </button>
          {editor.mode === 'view' ? (
            <button type="button" class="button secondary" onClick={() => setEditor(startEditing)}>
              Edit Mappings
            </button>
          ) : (
            <>
              <button type="button" class="button secondary" onClick={() => setEditor(doneEditing)}>
                Done Editing
              </button>
              <button type="button" class="button secondary" onClick={() => setEditor(resetToDefault)}>
                Reset to Default
              </button>
            </>
          )}
          <button type="button" class="button primary" onClick={() => onSave(mirrorDifference(editor.table))}>
            Save Changes
          </button>
        </>
      }
    >
      <div class="hint">Layout: {layout}</div>
      <p class="note">{instruction(editor)}</p>
      <div class="keyboard">
        {mirrorKeyboardRows.map((row) => (
          <div class="key-row">
            {row.map((key) => (
              <button
                type="button"
                class={`key key-${keyStyle(editor, key)}`}
                data-key={key}
                title={editor.table[key] === undefined ? 'No mapping' : `Mirrors to: ${editor.table[key]}`}
                onClick={() => setEditor((current) => clickKey(current, key))}
              >
                {key}
              </button>
            ))}
          </div>
        ))}
      </div>
      <div class="legend">
        <span class="key-default legend-swatch" /> Default mapping
        <span class="key-custom legend-swatch" /> Custom mapping
        <span class="key-none legend-swatch" /> No mapping
      </div>
      {storedEntries.length > 0 && (
        <div class="chips">
          <div>Custom Mappings:</div>
          {storedEntries.map(([key, mirror]) => (
            <span class="chip">
              {key} → {mirror}
            </span>
          ))}
        </div>
      )}
    </Modal>
  );
}
