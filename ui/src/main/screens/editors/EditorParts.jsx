// Pieces of the snippet editors: the header with its buttons and error (all
// three editors), and for the genius and power editors their frame and the
// title and tag fields.
import { useState } from 'preact/hooks';
import { TagChips } from '../TagChips.jsx';

// The header, and below it the error of the last failed command. The icon
// and the Cancel button show only when given; Delete only for a stored entry.
export function EditorHeader({ icon, heading, isNew, saving, canSave, error, onSave, onCancel, onDelete }) {
  return (
    <>
      <div class="editor-header">
        <h2 class="editor-heading">
          {icon}
          <span class="one-line">{heading}</span>
        </h2>
        <span class="drag-area" />
        {!isNew && (
          <button type="button" class="button danger" onClick={onDelete}>
            Delete
          </button>
        )}
        {onCancel && (
          <button type="button" class="button secondary" onClick={onCancel}>
            Cancel
          </button>
        )}
        <button type="button" class="button primary" disabled={!canSave} onClick={onSave}>
          {saving ? 'Saving...' : 'Save'}
        </button>
      </div>
      {error && (
        <div class="error-box" role="alert">
          {error}
        </div>
      )}
    </>
  );
}

// The frame of the genius and power editors: the header for the open
// snippet (null for a new one), worked by its commands (useEntryCommands),
// then the fields.
export function EntryEditorFrame({ testId, icon, heading, snippet, commands, canSave, onSave, onClose, children }) {
  return (
    <div class="entry-editor" data-testid={testId}>
      <EditorHeader
        icon={icon}
        heading={heading}
        isNew={!snippet}
        saving={commands.saving}
        canSave={canSave}
        onSave={onSave}
        onCancel={onClose}
        onDelete={commands.remove}
        error={commands.error}
      />
      {children}
    </div>
  );
}

export function TitleField({ value, onChange }) {
  return (
    <label class="field">
      Title (optional)
      <input placeholder="Display name shown in suggestions" value={value} onInput={(e) => onChange(e.currentTarget.value)} />
    </label>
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
      <TagChips tags={tags} onChange={onChange} chipClass="tag-chip" removeClass="icon-button" />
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
