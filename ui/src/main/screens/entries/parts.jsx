// Pieces shared by the template, vault and password screens.
import { Eye, EyeOff } from 'lucide-preact';
import { useState } from 'preact/hooks';
import { ActionDialog } from '../../components/ActionDialog.jsx';
import { noAutofill } from '../../components/fieldHooks.js';
import { IconButton } from '../../components/IconButton.jsx';
import './entryScreens.css';

// The in-page delete dialog; `onDelete` may fail, which keeps it open.
export function DeleteDialog({ title, text, onCancel, onDelete }) {
  const [busy, setBusy] = useState(false);
  async function remove() {
    setBusy(true);
    try {
      await onDelete();
    } catch {
      // The caller shows the failure; the dialog stays.
    } finally {
      setBusy(false);
    }
  }
  return (
    <ActionDialog title={title} action="Delete" tone="danger" disabled={busy} onAction={remove} onCancel={onCancel}>
      <p>{text}</p>
    </ActionDialog>
  );
}

// "This will permanently delete "NAME". This action cannot be undone."
export const permanentDeleteText = (name) => `This will permanently delete "${name}". This action cannot be undone.`;

// A password field, hidden until the user asks to see it.
export function PasswordInput({ value, onInput, placeholder, shown, onToggle, label }) {
  return (
    <div class="password-field">
      <input
        {...noAutofill}
        type={shown ? 'text' : 'password'}
        aria-label={label}
        placeholder={placeholder}
        value={value}
        onInput={(e) => onInput(e.currentTarget.value)}
      />
      <IconButton
        icon={shown ? EyeOff : Eye}
        class="button"
        label={shown ? 'Hide password' : 'Show password'}
        onClick={onToggle}
      />
    </div>
  );
}

export function TextField({ label, value, onInput, placeholder, hint, mono = false, inputRef, type = 'text', onKeyDown }) {
  return (
    <label class="field">
      <span>{label}</span>
      <input
        {...noAutofill}
        ref={inputRef}
        type={type}
        onKeyDown={onKeyDown}
        class={mono ? 'mono' : ''}
        placeholder={placeholder}
        value={value}
        onInput={(e) => onInput(e.currentTarget.value)}
      />
      {hint && <span class="hint">{hint}</span>}
    </label>
  );
}

export function SearchField({ placeholder, value, onInput, onKeyDown, inputRef }) {
  return (
    <input
      {...noAutofill}
      ref={inputRef}
      type="search"
      class="entry-search"
      aria-label={placeholder}
      placeholder={placeholder}
      value={value}
      onInput={(e) => onInput(e.currentTarget.value)}
      onKeyDown={onKeyDown}
    />
  );
}
