// The vault tab's protected view: the lock screen while the vault is locked or
// missing, else its entries with the auto-lock countdown; and the editor of
// one entry in the right pane.
import { Lock, LockOpen } from 'lucide-preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import * as frame from '../lib/frame.js';
import { vaultEntryPayload } from '../lib/passwordForms.js';
import { useStore } from '../lib/useStore.js';
import { vaultStore } from '../stores/entryStores.js';
import { snippetStore } from '../stores/index.js';
import { autoLockText, filteredVaultEntries } from '../stores/vaultStore.js';
import { PasswordEditorForm } from './entries/PasswordEditorForm.jsx';
import { DeleteDialog, permanentDeleteText } from './entries/parts.jsx';
import { SearchList } from './entries/SearchList.jsx';
import { VaultLockScreen } from './entries/VaultLockScreen.jsx';

const STATUS_POLL_MS = 1000;
const ROW_HEIGHT = 56;

function VaultEntries({ view, navigate, onNew }) {
  const state = useStore(vaultStore);
  const stayUnlocked = useStore(snippetStore, (s) => s.settings.vaultStayUnlocked);

  // The status is asked every second while the list is shown: the countdown
  // follows it, and an answer that says locked brings the lock screen back.
  useEffect(() => {
    const timer = setInterval(() => vaultStore.refreshStatus(), STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, []);

  const rows = filteredVaultEntries(state);
  const open = async (entry) => {
    if (await navigate((v) => frame.select(v, 'vault', entry.id))) vaultStore.setSelectedEntry(entry.id);
  };
  return (
    <div class="entry-list" data-testid="vault-list" onInput={() => vaultStore.noteActivity()}>
      <div class="entry-list-header">
        <LockOpen size={18} aria-hidden="true" />
        <span class="countdown" data-testid="vault-countdown">
          {stayUnlocked ? 'Auto-lock disabled' : autoLockText(state.status.lock_timeout_secs)}
        </span>
        <button type="button" class="button" onClick={() => vaultStore.lockVault()}>
          Lock Now
        </button>
      </div>
      <SearchList
        name="vault"
        label="Vault entries"
        placeholder="Search vault..."
        search={state.searchQuery}
        onSearch={(text) => vaultStore.setSearchQuery(text)}
        records={rows}
        rowHeight={ROW_HEIGHT}
        openId={view.selected.vault}
        onOpen={open}
        empty={<div class="hint">{state.searchQuery ? 'No matching entries' : 'No vault entries yet'}</div>}
        row={(entry) => (
          <>
            <span class="badge">{entry.abbreviation}</span>
            <div class="grow">
              <div class="entry-name one-line">{entry.name}</div>
              <div class="entry-sub mono">{entry.password_preview}</div>
            </div>
            {entry.username && <span class="entry-sub one-line">{entry.username}</span>}
          </>
        )}
      />
      <button type="button" class="button primary" data-new-entry onClick={onNew}>
        + New Password
      </button>
    </div>
  );
}

// props: tab, view, setView, onNew. The left pane of the protected view.
export function VaultList(props) {
  const unlocked = useStore(vaultStore, (s) => s.status.unlocked);
  return unlocked ? <VaultEntries {...props} /> : <VaultLockScreen />;
}

// What the editor says when it takes back the edits kept while the vault was locked.
const keptNotice = (kept) =>
  `The vault locked while you were editing; your changes were kept.${
    kept.passwordDropped ? ' Type the new password again: it was not kept.' : ''
  }`;

// props: kind, title, view, setView, initialContent, onClose. An edit under
// way when the vault locks is kept until it opens again.
export function VaultEntryEditor({ view, onClose }) {
  const entries = useStore(vaultStore, (s) => s.entries);
  const loading = useStore(vaultStore, (s) => s.isLoading);
  const error = useStore(vaultStore, (s) => s.error);
  const isNew = view.isNew.vault;
  const entry = isNew ? null : entries.find((e) => e.id === view.selected.vault) ?? null;
  const [deleting, setDeleting] = useState(false);
  const openKey = isNew ? 'new' : entry?.id;
  const kept = useMemo(() => (openKey ? vaultStore.keptEditOf(openKey) : null), [openKey]);

  useEffect(() => {
    vaultStore.clearError();
    setDeleting(false);
    if (kept) vaultStore.dropKeptEdit();
  }, [openKey]);

  if (!isNew && !entry) return null;

  async function save(form) {
    vaultStore.clearError();
    try {
      if (entry) await vaultStore.updateEntry(entry.id, vaultEntryPayload(form));
      else if (form.password === '') return false;
      else await vaultStore.createEntry(vaultEntryPayload(form));
      onClose();
      return true;
    } catch {
      // The store's error shows; the editor stays open.
      return false;
    }
  }

  return (
    <>
      <PasswordEditorForm
        key={openKey}
        icon={<Lock size={18} aria-hidden="true" />}
        vault
        entry={entry}
        kept={kept?.form}
        notice={kept && keptNotice(kept)}
        onActivity={() => vaultStore.noteActivity()}
        onLeaveDirty={(form) => {
          if (!vaultStore.isUnlocked()) vaultStore.keepEdit(openKey, form);
        }}
        error={error}
        saving={loading}
        passwordRequired={!entry}
        abbreviationHint="Type this to expand the password (only works when vault is unlocked)"
        note="Passwords are encrypted with AES-256 and only decrypted when the vault is unlocked. Type the abbreviation anywhere to expand the password."
        onSave={save}
        onCancel={onClose}
        onDelete={() => setDeleting(true)}
      />
      {deleting && entry && (
        <DeleteDialog
          title="Delete Entry?"
          text={permanentDeleteText(entry.name)}
          onCancel={() => setDeleting(false)}
          onDelete={async () => {
            await vaultStore.deleteEntry(entry.id);
            onClose();
          }}
        />
      )}
    </>
  );
}
