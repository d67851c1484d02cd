// Pieces shared by the genius and power snippet editors: the header with its
// buttons, the tag field and the error line.
import { useState } from 'preact/hooks';

export function EditorHeader({ icon, heading, isNew, saving, canSave, onSave, onCancel, onDelete }) {
  return (
    <div class="editor-header">
      <h2>
        <span aria-hidden="true">{icon}</span> {heading}
      </h2>
      <span class="drag-area" />
      {!isNew && (
        <button type="button" class="button danger" onClick={onDelete}>
          Delete
        </button>
      )}
      <button type="button" class="button secondary" onClick={onCancel}>
        Cancel
      </button>
      <button type="button" class="button primary" disabled={!canSave} onClick={onSave}>
        {saving ? 'Saving...' : 'Save'}
      </button>
    </div>
  );
}

// Tags as chips with "×", and a field that adds the trimmed text unless it is
// empty or already there.
export function TagField({ tags, onChange }) {
  const [text, setText] = useState('');
  const add = () => {
    const tag = text.trim();
    if (tag && !tags.includes(tag)) onChange([...tags, tag]);
    setText('');
  };
  return (
    <div class="field">
      <span>Tags</span>
      {tags.length > 0 && (
        <div class="tag-chips">
          {tags.map((tag) => (
            <span class="tag-chip" key={tag}>
              {tag}
              <button
                type="button"
                class="icon-button"
                aria-label={`Remove tag ${tag}`}
                onClick={() => onChange(tags.filter((t) => t !== tag))}
              >
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      <div class="flex gap-2">
        <input
          aria-label="Tag"
          placeholder="Add a tag..."
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              add();
            }
          }}
        />
        <button type="button" class="button" onClick={add}>
          Add
        </button>
      </div>
    </div>
  );
}

export function ErrorLine({ text }) {
  if (!text) return null;
  return (
    <div class="error-box" role="alert">
      {text}
    </div>
  );
}
