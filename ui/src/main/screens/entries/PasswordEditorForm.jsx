// The form shared by the vault entry editor and the unprotected password
// editor. It holds the clear password only while it is open (its owner gives
// it a key per entry, so opening another entry or closing the editor drops
// it), shows it only when asked, and hides it again for each entry. Its
// unsaved edits are guarded (editGuard.js); `onSave(form)` answers whether it
// saved. A form may start from edits kept elsewhere (`kept`, with a `notice`
// saying so), tells `onActivity` of every input, and hands its unsaved edits
// to `onLeaveDirty(form)` when it goes with them.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Switch } from '../../components/controls.jsx';
import { useCleanForm, useEditGuard } from '../../components/editGuard.js';
import { entryForm } from '../../lib/passwordForms.js';
import { PasswordInput, TextField } from './parts.jsx';

export function PasswordEditorForm({
  icon,
  entry,
  vault = false,
  initialPassword = '',
  error,
  saving,
  withEnabled = false,
  passwordRequired,
  abbreviationHint,
  note,
  onSave,
  onCancel,
  onDelete,
  kept = null,
  notice = null,
  onActivity,
  onLeaveDirty,
}) {
  const [opened] = useState(() => entryForm(entry, { vault, password: initialPassword }));
  const [form, setForm] = useState(() => (kept ? { ...opened, ...kept } : opened));
  const [shown, setShown] = useState(false);
  const change = (part) => setForm((f) => ({ ...f, ...part }));
  const canSave = !saving && form.name !== '' && form.abbreviation !== '' && (!passwordRequired || form.password !== '');
  const keepsPassword = vault && entry;
  const clean = useCleanForm(form, opened);
  const leaving = useRef(null);
  leaving.current = clean.dirty && onLeaveDirty ? () => onLeaveDirty(form) : null;
  useEffect(() => () => leaving.current?.(), []);
  const firstField = useRef(null);
  useLayoutEffect(() => {
    if (!entry) firstField.current?.focus();
  }, []);

  async function save() {
    if (!canSave) return false;
    const saved = await onSave(form);
    if (saved) clean.markClean(form);
    return Boolean(saved);
  }
  useEditGuard({ noun: vault ? 'vault entry' : 'password', dirty: clean.dirty, canSave, save });

  return (
    <div class="entry-editor" data-testid="password-editor" onInput={onActivity}>
      <div class="editor-header">
        <h2 class="editor-heading">
          {icon}
          <span class="one-line">{entry ? 'Edit Password' : 'New Password'}</span>
        </h2>
        {entry && (
          <button type="button" class="button danger" onClick={onDelete}>
            Delete
          </button>
        )}
        <button type="button" class="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" class="button primary" disabled={!canSave} onClick={save}>
          {saving ? 'Saving...' : 'Save'}
        </button>
      </div>
      {notice && (
        <div class="notice-box" role="status">
          {notice}
        </div>
      )}
      {error && (
        <div class="error-box" role="alert">
          {error}
        </div>
      )}
      {withEnabled && (
        <label class="check">
          <Switch label="Enabled" checked={form.enabled} onChange={(enabled) => change({ enabled })} />
          Enabled
        </label>
      )}
      <TextField
        label="Name *"
        inputRef={firstField}
        placeholder="e.g., Gmail Account"
        value={form.name}
        onInput={(name) => change({ name })}
      />
      <TextField
        label="Abbreviation (trigger) *"
        mono
        placeholder="e.g., /gm"
        hint={abbreviationHint}
        value={form.abbreviation}
        onInput={(abbreviation) => change({ abbreviation })}
      />
      <TextField
        label="Username (optional)"
        placeholder="e.g., name@example.com"
        value={form.username}
        onInput={(username) => change({ username })}
      />
      <div class="field">
        <span>
          Password {keepsPassword ? <span class="hint">(leave blank to keep current)</span> : '*'}
        </span>
        <PasswordInput
          label="Password"
          value={form.password}
          placeholder={keepsPassword ? 'Enter new password to change' : 'Enter password'}
          shown={shown}
          onToggle={() => setShown(!shown)}
          onInput={(password) => change({ password })}
        />
      </div>
      <TextField
        label="Website (optional)"
        placeholder="e.g., https://mail.example.com"
        value={form.website}
        onInput={(website) => change({ website })}
      />
      <TextField
        label="Tags (comma-separated)"
        placeholder="e.g., work, email, personal"
        value={form.tagsText}
        onInput={(tagsText) => change({ tagsText })}
      />
      <label class="check">
        <input
          type="checkbox"
          checked={form.autoInsertUsername}
          disabled={form.username === ''}
          onChange={(e) => change({ autoInsertUsername: e.currentTarget.checked })}
        />
        Auto-insert username and password (TAB)
      </label>
      <label class="check">
        <input
          type="checkbox"
          checked={form.autoSubmit}
          onChange={(e) => change({ autoSubmit: e.currentTarget.checked })}
        />
        Auto-submit (ENTER)
      </label>
      <div class="note">{note}</div>
    </div>
  );
}
