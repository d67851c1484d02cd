// The Templates tab: the list of templates in the left pane and the editor
// that captures the clipboard into a template in the right pane.
import { Trash2 } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { IconButton } from '../components/IconButton.jsx';
import * as frame from '../lib/frame.js';
import { clipboardPreview } from '../lib/clipboardContent.js';
import { tagCounts, toggleTag, withAnyTag } from '../lib/tags.js';
import { useStore } from '../lib/useStore.js';
import { templateStore } from '../stores/entryStores.js';
import { filteredTemplates } from '../stores/templateStore.js';
import { DeleteDialog } from './entries/parts.jsx';
import { SearchList } from './entries/SearchList.jsx';
import { UnreadableNotice } from './lists/UnreadableNotice.jsx';

const ROW_HEIGHT = 60;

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

function TemplateRow({ template }) {
  const [first, ...more] = template.tags ?? [];
  return (
    <>
      <span class="badge">{template.abbreviation}</span>
      <div class="grow">
        <div class="entry-name-line">
          <span class="entry-name one-line">{template.name}</span>
          {first && (
            <span class="entry-sub row-tag">
              <span class="chip">{first}</span>
              {more.length > 0 && <span title={more.join(', ')}> +{more.length}</span>}
            </span>
          )}
        </div>
        <div class="entry-sub one-line" title={clipboardPreview(template.clipboardData, 100)}>
          {clipboardPreview(template.clipboardData, 50)}
        </div>
      </div>
    </>
  );
}

// props: tab, view, setView, navigate, onNew.
export function TemplatesList({ view, navigate, onNew, unreadable, onDismissUnreadable }) {
  const state = useStore(templateStore);
  const [tagFilter, setTagFilter] = useState([]);
  const [deleting, setDeleting] = useState(null);

  useEffect(() => {
    templateStore.loadTemplates();
  }, []);

  const rows = withAnyTag(filteredTemplates(state), tagFilter);
  const open = async (template) => {
    if (await navigate((v) => frame.select(v, 'template', template.id))) templateStore.setSelectedTemplate(template.id);
  };
  const loading = state.isLoading && state.templates.length === 0;
  const empty = (
    <div class="hint">{loading ? 'Loading...' : state.searchQuery ? 'No matching templates' : 'No templates yet'}</div>
  );

  return (
    <div class="entry-list" data-testid="list-templates">
      <UnreadableNotice unreadable={unreadable} file="templates.json" noun="template" onDismiss={onDismissUnreadable} />
      <SearchList
        name="template"
        label="Templates"
        placeholder="Search templates..."
        search={state.searchQuery}
        onSearch={(text) => templateStore.setSearchQuery(text)}
        records={loading ? [] : rows}
        rowHeight={ROW_HEIGHT}
        openId={view.selected.template}
        onOpen={open}
        onDelete={(template) => setDeleting(template.id)}
        rowClass={(template) => (template.disabled ? ' disabled' : '')}
        empty={empty}
        row={(template) => <TemplateRow template={template} />}
        aside={(template) => (
          // For the pointer: the keyboard's Delete does the same on the active row.
          <IconButton
            icon={Trash2}
            label="Delete template"
            class="row-delete"
            tabIndex={-1}
            aria-hidden="true"
            onClick={() => setDeleting(template.id)}
          />
        )}
        above={<TagBar counts={tagCounts(state.templates)} filter={tagFilter} setFilter={setTagFilter} />}
      />
      <button type="button" class="button primary" data-new-entry onClick={onNew}>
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
