// The vault tab's first view: the unprotected passwords in the left pane, the
// way into the protected vault, and the password editor in the right pane.
import { KeyRound, Lock } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import * as frame from '../lib/frame.js';
import { passwordDots, unprotectedPayload } from '../lib/passwordForms.js';
import { useStore } from '../lib/useStore.js';
import { vaultStore } from '../stores/entryStores.js';
import { authStore, syncStore } from '../stores/index.js';
import { errorText } from '../stores/snippetStore.js';
import { filteredPasswords } from '../stores/vaultStore.js';
import { PasswordEditorForm } from './entries/PasswordEditorForm.jsx';
import { DeleteDialog, permanentDeleteText } from './entries/parts.jsx';
import { SearchList } from './entries/SearchList.jsx';
import { UnreadableNotice } from './lists/UnreadableNotice.jsx';

const ROW_HEIGHT = 56;

// props: tab, view, setView, navigate, onNew.
export function PasswordsList({ view, navigate, onNew, unreadable, onDismissUnreadable }) {
  const state = useStore(vaultStore);
  const synced = useStore(syncStore, (s) => s.status.syncEnabled);
  const signedIn = useStore(authStore, (s) => s.isAuthenticated);
  const rows = filteredPasswords(state);
  const open = async (entry) => {
    if (await navigate((v) => frame.select(v, 'password', entry.id))) vaultStore.setSelectedUnprotected(entry.id);
  };
  return (
    <div class="entry-list" data-testid="list-vault">
      <div class="entry-list-header">
        <KeyRound size={18} aria-hidden="true" />
        <h2 class="grow">Passwords</h2>
        {signedIn && synced && <span class="hint">Synced</span>}
      </div>
      <UnreadableNotice
        unreadable={unreadable}
        file="unprotected_passwords.json"
        noun="password"
        onDismiss={onDismissUnreadable}
      />
      <SearchList
        name="password"
        label="Passwords"
        placeholder="Search passwords..."
        search={state.unprotectedSearchQuery}
        onSearch={(text) => vaultStore.setUnprotectedSearchQuery(text)}
        records={rows}
        rowHeight={ROW_HEIGHT}
        openId={view.selected.password}
        onOpen={open}
        rowClass={(entry) => (entry.disabled ? ' disabled' : '')}
        empty={<div class="hint">{state.unprotectedSearchQuery ? 'No matching passwords' : 'No passwords yet'}</div>}
        row={(entry) => (
          <>
            <span class="badge">{entry.abbreviation}</span>
            <div class="grow">
              <div class="entry-name one-line">{entry.name}</div>
              <div class="entry-sub mono" data-testid="password-dots">
                {passwordDots(entry.passwordLength)}
              </div>
            </div>
            {entry.username && <span class="entry-sub one-line">{entry.username}</span>}
            {entry.disabled && <span class="entry-sub">Disabled</span>}
          </>
        )}
      />
      <button type="button" class="button primary" data-new-entry onClick={onNew}>
        + New Password
      </button>
      <button type="button" class="button" onClick={() => navigate((v) => frame.setVaultView(v, 'protected'))}>
        <Lock size={16} aria-hidden="true" /> Open Protected Vault
      </button>
    </div>
  );
}

// props: kind, title, view, setView, initialContent, onClose.
export function PasswordEditor({ view, onClose }) {
  const passwords = useStore(vaultStore, (s) => s.unprotectedPasswords);
  const loading = useStore(vaultStore, (s) => s.unprotectedLoading);
  const isNew = view.isNew.password;
  const entry = isNew ? null : passwords.find((p) => p.id === view.selected.password) ?? null;
  const [error, setError] = useState(null);
  const [deleting, setDeleting] = useState(false);
  // The clear password of the open entry, read when it opens: {key, text}.
  const [password, setPassword] = useState(null);
  const openKey = isNew ? 'new' : entry?.id;

  useEffect(() => {
    setError(null);
    setDeleting(false);
    setPassword(isNew ? { key: openKey, text: '' } : null);
    if (isNew || !openKey) return undefined;
    let current = true;
    vaultStore
      .readUnprotectedPassword(openKey)
      .then((text) => current && setPassword({ key: openKey, text }))
      .catch((failure) => current && setError(errorText(failure)));
    return () => {
      current = false;
    };
  }, [openKey]);

  if (!isNew && !entry) return null;
  if (password?.key !== openKey) return error ? <div class="error-box">{error}</div> : null;

  async function save(form) {
    setError(null);
    if (!form.name || !form.abbreviation || !form.password) {
      setError('Name, abbreviation, and password are required.');
      return false;
    }
    try {
      if (entry) await vaultStore.updateUnprotectedPassword(entry.id, unprotectedPayload(form, true));
      else await vaultStore.createUnprotectedPassword(unprotectedPayload(form, false));
      onClose();
      return true;
    } catch (failure) {
      setError(errorText(failure));
      return false;
    }
  }

  return (
    <>
      <PasswordEditorForm
        key={openKey}
        icon={<KeyRound size={18} aria-hidden="true" />}
        entry={entry}
        initialPassword={password.text}
        error={error}
        saving={loading}
        withEnabled={Boolean(entry)}
        passwordRequired
        abbreviationHint="Type this to expand the password"
        note="These passwords are synced across devices but are NOT encrypted. For sensitive credentials, use the Protected Vault: its entries are encrypted with your master password."
        onSave={save}
        onCancel={onClose}
        onDelete={() => setDeleting(true)}
      />
      {deleting && entry && (
        <DeleteDialog
          title="Delete Password?"
          text={permanentDeleteText(entry.name)}
          onCancel={() => setDeleting(false)}
          onDelete={async () => {
            try {
              await vaultStore.deleteUnprotectedPassword(entry.id);
            } catch (failure) {
              setError(errorText(failure));
              throw failure;
            }
            onClose();
          }}
        />
      )}
    </>
  );
}
