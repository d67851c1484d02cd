// The template editor: name, abbreviation, tags, and the content captured
// from the clipboard with its preview. A new template captures the clipboard
// when it opens, and again each time the frame's capture counter rises. The
// capture button reads "Already captured" while the clipboard holds exactly
// the captured content: checked when the content changes and whenever the
// main window takes the focus. Unsaved edits are guarded (editGuard.js); of
// a new template only what the user typed counts, not the clipboard it
// captured by itself.
import { FileText } from 'lucide-preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../../../bridge.js';
import { Switch } from '../../components/controls.jsx';
import { useCleanForm, useEditGuard } from '../../components/editGuard.js';
import { contentBadges, hasContent, sameContent } from '../../lib/clipboardContent.js';
import { allTags } from '../../lib/tags.js';
import { useStore } from '../../lib/useStore.js';
import { templateStore } from '../../stores/entryStores.js';
import { errorText } from '../../stores/snippetStore.js';
import { TextField } from './parts.jsx';
import { TagInput } from './TagInput.jsx';

const EMPTY_MESSAGE = 'Clipboard is empty. Copy some content first!';
// A picture alone: the clipboard is not empty, but a template takes no images.
const IMAGE_MESSAGE = 'The clipboard holds only an image, and templates do not take images. Copy some text first!';

const emptyForm = { name: '', abbreviation: '', content: {}, tags: [], enabled: true };

function formOf(template) {
  if (!template) return emptyForm;
  return {
    name: template.name,
    abbreviation: template.abbreviation,
    content: template.clipboardData ?? {},
    tags: template.tags ?? [],
    enabled: !template.disabled,
  };
}

// Whether the clipboard holds exactly `content`; null when it cannot be read.
async function clipboardHolds(content) {
  try {
    return sameContent(await invoke('capture_clipboard'), content);
  } catch {
    return null;
  }
}

function CapturedContent({ content }) {
  if (!hasContent(content)) {
    return (
      <div class="content-box hint">
        <div>No content captured yet</div>
        <div>Copy content from Word, Google Docs, or any other app, then click "Insert clipboard"</div>
      </div>
    );
  }
  const text = content.plainText;
  return (
    <div class="content-box">
      <div class="chips">
        {contentBadges(content).map((badge) => (
          <span class="chip" key={badge}>
            {badge}
          </span>
        ))}
      </div>
      {text != null && (
        <>
          <div class="hint">Preview:</div>
          <div class="preview-text" data-testid="template-preview">
            {text.length > 200 ? `${text.slice(0, 200)}...` : text}
          </div>
        </>
      )}
      {content.image != null && (
        <>
          <div class="hint">Image preview:</div>
          <img class="preview-image" alt="Captured image" src={`data:image/png;base64,${content.image}`} />
        </>
      )}
    </div>
  );
}

// props: kind, title, view, setView, initialContent, onClose.
export function TemplateEditor({ view, onClose }) {
  const templates = useStore(templateStore, (s) => s.templates);
  const isNew = view.isNew.template;
  const template = isNew ? null : templates.find((t) => t.id === view.selected.template) ?? null;
  const openKey = isNew ? 'new' : template?.id;
  const captureKey = view.captureCounter;

  const [form, setForm] = useState(() => formOf(template));
  const [saving, setSaving] = useState(false);
  const [capturing, setCapturing] = useState(false);
  const [captureError, setCaptureError] = useState(null);
  const [captured, setCaptured] = useState(false);
  const content = useRef(form.content);
  content.current = form.content;
  const change = (part) => setForm((f) => ({ ...f, ...part }));
  const edits = (f) => (isNew ? { name: f.name, abbreviation: f.abbreviation, tags: f.tags } : f);
  const clean = useCleanForm(edits(form));
  const firstField = useRef(null);

  const holdsImage = () => invoke('clipboard_has_image').then((image) => image === true, () => false);

  async function capture() {
    setCapturing(true);
    setCaptureError(null);
    try {
      const data = await invoke('capture_clipboard');
      change({ content: data ?? {} });
      const any = hasContent(data);
      if (!any) setCaptureError((await holdsImage()) ? IMAGE_MESSAGE : EMPTY_MESSAGE);
      setCaptured(any);
    } catch (error) {
      setCaptureError(`Failed to capture clipboard: ${errorText(error)}`);
    } finally {
      setCapturing(false);
    }
  }

  // Opening: an existing template fills the form; a new one captures at once,
  // and again whenever the capture counter rises while it is open. Before the
  // page paints, so that nothing typed meanwhile is reset.
  const opened = useRef(undefined);
  useLayoutEffect(() => {
    if (opened.current !== openKey) {
      opened.current = openKey;
      const next = formOf(template);
      setForm(next);
      clean.markClean(edits(next));
      setCaptureError(null);
      setCaptured(false);
      if (isNew) firstField.current?.focus();
    }
    if (isNew) capture();
  }, [openKey, captureKey]);

  // The already-captured check when the content changes (an answer that
  // comes after a newer change is dropped).
  useEffect(() => {
    const asked = form.content;
    if (!hasContent(asked)) {
      setCaptured(false);
      return;
    }
    clipboardHolds(asked).then((same) => {
      if (same !== null && content.current === asked) setCaptured(same);
    });
  }, [form.content]);

  // ... and whenever the main window takes the focus.
  useEffect(() => {
    const onFocus = () => {
      const asked = content.current;
      clipboardHolds(asked).then((same) => {
        if (same !== null && content.current === asked) setCaptured(same);
      });
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, []);

  const canSave = !saving && form.name.trim() !== '' && form.abbreviation.trim() !== '' && hasContent(form.content);

  // Answers whether the template was saved.
  async function save() {
    if (!canSave) return false;
    setSaving(true);
    const payload = { name: form.name, abbreviation: form.abbreviation, clipboardData: form.content, tags: form.tags };
    try {
      if (template) {
        await templateStore.updateTemplate(template.id, { ...payload, disabled: !form.enabled });
        clean.markClean(edits(form));
      } else {
        await templateStore.addTemplate(payload);
        onClose();
      }
      return true;
    } catch {
      // The store keeps the error text; the form stays as it is.
      return false;
    } finally {
      setSaving(false);
    }
  }
  useEditGuard({ noun: 'template', dirty: clean.dirty, canSave, save });

  if (!isNew && !template) return null;

  async function remove() {
    if (!window.confirm('Are you sure you want to delete this template?')) return;
    try {
      await templateStore.deleteTemplate(template.id);
      templateStore.setSelectedTemplate(null);
      onClose();
    } catch {
      // The store keeps the error text.
    }
  }

  const captureLabel = capturing ? 'Inserting...' : captured ? 'Already captured' : 'Insert clipboard';

  return (
    <div class="entry-editor" data-testid="template-editor">
      <div class="editor-header">
        <h2 class="editor-heading">
          <FileText size={18} aria-hidden="true" />
          <span class="one-line">{template ? 'Edit Template' : 'New Template'}</span>
        </h2>
        {template && (
          <button type="button" class="button danger" onClick={remove}>
            Delete
          </button>
        )}
        <button type="button" class="button primary" disabled={!canSave} onClick={save}>
          {saving ? 'Saving...' : 'Save'}
        </button>
      </div>
      {template && (
        <label class="check">
          <Switch label="Enabled" checked={form.enabled} onChange={(enabled) => change({ enabled })} />
          Enabled
        </label>
      )}
      <TextField
        label="Name"
        inputRef={firstField}
        placeholder="My Template"
        value={form.name}
        onInput={(name) => change({ name })}
      />
      <TextField
        label="Abbreviation *"
        mono
        placeholder="templ1"
        hint="Type this abbreviation anywhere to expand the template"
        value={form.abbreviation}
        onInput={(abbreviation) => change({ abbreviation })}
      />
      <div class="field">
        <span>Tags</span>
        <TagInput tags={form.tags} setTags={(tags) => change({ tags })} candidates={allTags(templates)} />
      </div>
      <div class="field">
        <div class="editor-header">
          <span class="grow">Captured Content</span>
          <button type="button" class="button" disabled={capturing || captured} onClick={capture}>
            {captureLabel}
          </button>
        </div>
        {captureError && (
          <div class="error-box" role="alert">
            {captureError}
          </div>
        )}
        <CapturedContent content={form.content} />
      </div>
      <div class="hint">When you type the abbreviation, this exact content will be pasted with all its original formatting.</div>
    </div>
  );
}
