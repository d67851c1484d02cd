// Stand-ins for screens that are not built yet: a list that offers only
// "New" and an editor that shows what it was opened with, as text.

const LIST_NAMES = {
  snippets: 'snippet',
  genius: 'genius snippet',
  power: 'power snippet',
  templates: 'template',
  vault: 'password',
  'vault-protected': 'password',
};

export function PlaceholderList({ tab, onNew }) {
  return (
    <div class="list-slot" data-testid={`list-${tab}`}>
      <button type="button" class="button primary" onClick={onNew}>
        + New {LIST_NAMES[tab]}
      </button>
    </div>
  );
}

export function PlaceholderEditor({ title, initialContent, onClose }) {
  return (
    <div class="editor-slot" data-testid="editor-slot">
      <div class="flex items-center gap-2">
        <h2>{title}</h2>
        <span class="drag-area" />
        <button type="button" class="button secondary" onClick={onClose}>
          Close
        </button>
      </div>
      <textarea aria-label="Content" readOnly value={initialContent ?? ''} />
    </div>
  );
}
