// The snippet editor: abbreviation (also sent as the name), optional title,
// content as plain text or rich text, and tags. It works through the actions
// of snippetStore; a failed save keeps the form and shows the error. Edits
// that are not saved are kept when the store's record changes meanwhile (a
// reload), and guarded when the frame would show something else. An
// abbreviation another snippet already has is pointed out while it is typed
// and asked about on save: only the first of them ever expands.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { ActionDialog } from '../components/ActionDialog.jsx';
import { useCleanForm, useEditGuard } from '../components/editGuard.js';
import { noAutofill } from '../components/fieldHooks.js';
import { trimAbbreviation } from '../lib/abbreviation.js';
import { htmlToPlainText } from '../lib/text.js';
import { useStore } from '../lib/useStore.js';
import { snippetStore } from '../stores/index.js';
import { EditorHeader } from './editors/EditorParts.jsx';
import { RichTextEditor } from './rich/RichTextEditor.jsx';
import { TagField } from './TagField.jsx';
import './snippetEditor.css';

const PLACEHOLDERS = [
  ['Date', '{{date}}', 'Current date'],
  ['Time', '{{time}}', 'Current time'],
  ['Clipboard', '{{clipboard}}', 'Clipboard content'],
];

function formOf(snippet, initialContent) {
  if (!snippet) {
    return { abbreviation: '', title: '', content: initialContent ?? '', tags: [], rich: false };
  }
  return {
    abbreviation: snippet.abbreviation ?? '',
    title: snippet.title ?? '',
    content: snippet.content ?? '',
    tags: [...(snippet.tags ?? [])],
    rich: Boolean(snippet.isRichText),
  };
}

// The save payload, keys in the order the commands read them.
export function snippetPayload(form) {
  const abbreviation = trimAbbreviation(form.abbreviation);
  return {
    name: abbreviation,
    abbreviation,
    title: form.title.trim() || null,
    content: form.content,
    tags: form.tags,
    isRichText: form.rich,
  };
}

// The other snippet with the same abbreviation, if any.
export const sameAbbreviation = (snippets, abbreviation, ownId) =>
  abbreviation === '' ? null : (snippets.find((s) => s.id !== ownId && s.abbreviation === abbreviation) ?? null);

// The open snippet, whole: asked for when the store does not hold it yet.
function useWholeSnippet(id) {
  const whole = useStore(snippetStore, (s) => s.whole);
  const snippet = id ? (whole.get(id) ?? null) : null;
  useEffect(() => {
    if (id && !snippet) snippetStore.loadWhole([id]);
  }, [id, snippet]);
  return snippet;
}

// props (from the frame): view, initialContent, onClose.
export function SnippetEditor(props) {
  const isNew = Boolean(props.view.isNew.snippet);
  const snippet = useWholeSnippet(isNew ? null : props.view.selected.snippet);
  if (!isNew && !snippet) return <div class="snippet-editor" data-testid="snippet-editor" aria-busy="true" />;
  return <SnippetForm {...props} isNew={isNew} snippet={snippet} />;
}

function SnippetForm({ initialContent, onClose, isNew, snippet }) {
  // The tag field completes from every snippet's tags, which the list holds.
  const snippets = useStore(snippetStore, (s) => s.snippets);
  const [form, setForm] = useState(() => formOf(snippet, initialContent));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState(null);
  const [askingPlain, setAskingPlain] = useState(false);
  // The answer of the question about a duplicate abbreviation, while asked.
  const [askingDuplicate, setAskingDuplicate] = useState(null);
  const clean = useCleanForm(snippetPayload(form));
  const opened = useRef(null);
  const justSaved = useRef(false);
  const firstField = useRef(null);
  const openKey = isNew ? `new:${initialContent ?? ''}` : snippet?.id;

  // Reset before the page paints, so that nothing typed meanwhile is lost:
  // for another snippet, and for a new copy of this one unless it holds
  // edits of the user's (a save's reply is taken).
  useLayoutEffect(() => {
    const another = opened.current !== openKey;
    if (!another && clean.dirty && !justSaved.current) return;
    opened.current = openKey;
    justSaved.current = false;
    const next = formOf(snippet, initialContent);
    setForm(next);
    clean.markClean(snippetPayload(next));
    if (another) {
      setError(null);
      setAskingPlain(false);
      if (isNew) firstField.current?.focus();
    }
  }, [snippet, initialContent, isNew]);

  const change = (fields) => setForm((current) => ({ ...current, ...fields }));
  const blank = trimAbbreviation(form.abbreviation) === '';
  const canSave = !saving && !blank;
  const duplicate = sameAbbreviation(snippets, trimAbbreviation(form.abbreviation), snippet?.id);

  // Answers whether the snippet was saved.
  async function save() {
    if (!canSave) return false;
    if (duplicate && !(await new Promise((answer) => setAskingDuplicate(() => answer)))) return false;
    setSaving(true);
    setError(null);
    const payload = snippetPayload(form);
    justSaved.current = true;
    const reply = snippet
      ? await snippetStore.updateSnippet(snippet.id, payload)
      : await snippetStore.addSnippet(payload);
    setSaving(false);
    if (!reply) {
      justSaved.current = false;
      setError(snippetStore.getState().error ?? 'The snippet could not be saved');
      return false;
    }
    clean.markClean(payload);
    if (!snippet) onClose();
    return true;
  }
  useEditGuard({ noun: 'snippet', dirty: clean.dirty, canSave, save });

  async function remove() {
    if (!window.confirm('Are you sure you want to delete this snippet?')) return;
    await snippetStore.deleteSnippet(snippet.id);
    onClose();
  }

  return (
    <div class="snippet-editor" data-testid="snippet-editor">
      <EditorHeader
        heading={snippet ? 'Edit Snippet' : 'New Snippet'}
        isNew={!snippet}
        saving={saving}
        canSave={canSave}
        onSave={save}
        onDelete={remove}
        error={error}
      />

      <label class="field">
        Abbreviation
        <input
          ref={firstField}
          type="text"
          class="mono"
          placeholder="addr"
          {...noAutofill}
          value={form.abbreviation}
          aria-describedby={duplicate ? 'abbreviation-taken' : undefined}
          onInput={(event) => change({ abbreviation: event.currentTarget.value })}
          onBlur={() => change({ abbreviation: trimAbbreviation(form.abbreviation) })}
        />
      </label>
      <div id="abbreviation-taken" class="warning-text field-warning" role="status">
        {duplicate && `Another snippet already uses this abbreviation: only the first of them expands.`}
      </div>
      <label class="field">
        <span>
          Title <span class="hint">(optional)</span>
        </span>
        <input
          type="text"
          placeholder="Display name shown in suggestions"
          {...noAutofill}
          value={form.title}
          onInput={(event) => change({ title: event.currentTarget.value })}
        />
      </label>

      <div class="field">
        <div class="content-bar">
          <label for="snippet-content">Content</label>
          <span class="mode-switch">
            <button
              type="button"
              class={`mode${form.rich ? '' : ' current'}`}
              title={form.rich ? 'Switch to plain text' : undefined}
              onClick={() => form.rich && setAskingPlain(true)}
            >
              Plain
            </button>
            <button
              type="button"
              class={`mode${form.rich ? ' current' : ''}`}
              title={form.rich ? undefined : 'Switch to rich text'}
              onClick={() => !form.rich && change({ rich: true })}
            >
              Rich
            </button>
          </span>
          <span class="drag-area" />
          {!form.rich &&
            PLACEHOLDERS.map(([label, text, tooltip]) => (
              <button
                type="button"
                class="button small"
                title={tooltip}
                onClick={() => setForm((current) => ({ ...current, content: current.content + text }))}
              >
                {label}
              </button>
            ))}
        </div>
        {form.rich ? (
          <RichTextEditor content={form.content} onChange={(content) => change({ content })} />
        ) : (
          <textarea
            id="snippet-content"
            class="mono"
            rows={10}
            placeholder="Enter the text that will be expanded..."
            value={form.content}
            onInput={(event) => change({ content: event.currentTarget.value })}
          />
        )}
      </div>

      <TagField
        tags={form.tags}
        candidatesFrom={snippets}
        onChange={(tags) => change({ tags })}
      />

      {askingDuplicate && (
        <ActionDialog
          title="Abbreviation Already Used"
          action="Save Anyway"
          onAction={() => {
            askingDuplicate(true);
            setAskingDuplicate(null);
          }}
          onCancel={() => {
            askingDuplicate(false);
            setAskingDuplicate(null);
          }}
        >
          <p>
            Another snippet already uses “{trimAbbreviation(form.abbreviation)}”. Only the first of them in the list
            expands when it is typed.
          </p>
        </ActionDialog>
      )}
      {askingPlain && (
        <ActionDialog
          title="Switch to Plain Text?"
          action="Switch to Plain"
          onAction={() => {
            setForm((current) => ({ ...current, content: htmlToPlainText(current.content), rich: false }));
            setAskingPlain(false);
          }}
          onCancel={() => setAskingPlain(false)}
        >
          <p>Your snippet will lose its formatting. Are you sure?</p>
        </ActionDialog>
      )}
    </div>
  );
}
