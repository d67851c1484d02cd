// The Templates tab: the list of templates in the left pane and the editor
// that captures the clipboard into a template in the right pane.
import { useEffect, useState } from 'preact/hooks';
import * as frame from '../lib/frame.js';
import { clipboardPreview } from '../lib/clipboardContent.js';
import { tagCounts, toggleTag, withAnyTag } from '../lib/tags.js';
import { useStore } from '../lib/useStore.js';
import { templateStore } from '../stores/entryStores.js';
import { filteredTemplates } from '../stores/templateStore.js';
import { DeleteDialog, SearchField } from './entries/parts.jsx';

export { TemplateEditor } from './entries/TemplateEditor.jsx';

function TagBar({ counts, filter, setFilter }) {
  if (counts.length === 0) return null;
  return (
    <div class="tag-bar" role="group" aria-label="Tags">
      <button type="button" class={`tag-chip${filter.length === 0 ? ' on' : ''}`} onClick={() => setFilter([])}>
        All
      </button>
      <span class="tag-separator" />
      {counts.map(([tag, count]) => (
        <button
          type="button"
          class={`tag-chip${filter.includes(tag) ? ' on' : ''}`}
          aria-pressed={filter.includes(tag) ? 'true' : 'false'}
          onClick={() => setFilter(toggleTag(filter, tag))}
        >
          {tag} {count}
        </button>
      ))}
    </div>
  );
}

function TemplateRow({ template, selected, onSelect, onDelete }) {
  const [first, ...more] = template.tags ?? [];
  return (
    <div
      role="button"
      tabIndex={0}
      class={`entry-row${selected ? ' selected' : ''}${template.disabled ? ' disabled' : ''}`}
      data-testid="template-row"
      onClick={onSelect}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && event.target === event.currentTarget) onSelect();
      }}
    >
      <span class="badge">{template.abbreviation}</span>
      <div class="grow">
        <div class="entry-name one-line">{template.name}</div>
        <div class="entry-sub one-line" title={clipboardPreview(template.clipboardData, 100)}>
          {clipboardPreview(template.clipboardData, 50)}
        </div>
        {first && (
          <div class="entry-sub">
            <span class="chip">{first}</span>
            {more.length > 0 && <span title={more.join(', ')}> +{more.length}</span>}
          </div>
        )}
      </div>
      <button
        type="button"
        class="icon-button row-delete"
        title="Delete template"
        aria-label="Delete template"
        onClick={(event) => {
          event.stopPropagation();
          onDelete();
        }}
      >
        🗑
      </button>
    </div>
  );
}

// props: tab, view, setView, onNew.
export function TemplatesList({ view, setView, onNew }) {
  const state = useStore(templateStore);
  const [tagFilter, setTagFilter] = useState([]);
  const [deleting, setDeleting] = useState(null);

  useEffect(() => {
    templateStore.loadTemplates();
  }, []);

  const rows = withAnyTag(filteredTemplates(state), tagFilter);
  const select = (id) => {
    templateStore.setSelectedTemplate(id);
    setView((v) => frame.select(v, 'template', id));
  };

  let body;
  if (state.isLoading && state.templates.length === 0) body = <div class="hint">Loading...</div>;
  else if (rows.length === 0) body = <div class="hint">{state.searchQuery ? 'No matching templates' : 'No templates yet'}</div>;
  else {
    body = rows.map((template) => (
      <TemplateRow
        key={template.id}
        template={template}
        selected={view.selected.template === template.id}
        onSelect={() => select(template.id)}
        onDelete={() => setDeleting(template.id)}
      />
    ));
  }

  return (
    <div class="entry-list" data-testid="list-templates">
      <SearchField
        placeholder="Search templates..."
        value={state.searchQuery}
        onInput={(text) => templateStore.setSearchQuery(text)}
      />
      <TagBar counts={tagCounts(state.templates)} filter={tagFilter} setFilter={setTagFilter} />
      <div class="entry-rows">{body}</div>
      <button type="button" class="button primary" onClick={onNew}>
        + New Template
      </button>
      {deleting && (
        <DeleteDialog
          title="Delete Template?"
          text="Are you sure you want to delete this template? This action cannot be undone."
          onCancel={() => setDeleting(null)}
          onDelete={async () => {
            await templateStore.deleteTemplate(deleting);
            setDeleting(null);
          }}
        />
      )}
    </div>
  );
}
