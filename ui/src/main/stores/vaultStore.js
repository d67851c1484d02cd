// The protected vault (its status, its masked entries, search and selection)
// and the unprotected passwords, which share the vault tab. Every change is a
// command; the replies update the page's copy.
//
// The unprotected passwords are kept without their clear password: the list
// needs only its length, and the editor reads it when it opens
// (readUnprotectedPassword) and holds it only while it is open.
//
// The vault's status is polled while its list is shown. A poll that was sent
// before an unlock, lock, reset or create answered could report the state from
// before it: such an answer is dropped.
//
// Work on the vault's entries in the page (typing in the list's search or an
// entry's editor) is vault activity: `noteActivity` tells the native side, at
// most once per ACTIVITY_NOTE_MS (what comes sooner is told when that time is
// up), and the auto-lock period starts again. An
// edit under way when the vault locks anyway is kept (`keptEdit`: the key of
// the editor, "new" or the entry's id, and the form without its password,
// which is never kept) until the vault opens again, when the editor takes it
// back.
//
// The native side says "vault-locked" whenever the vault locks (Lock Now, the
// auto-lock, a reset): the page's copy closes at once, without waiting for a
// poll, and with it every form that holds a password typed for the vault.
import { createStore } from '../lib/store.js';
import { matchesQuery } from '../lib/tags.js';
import { errorText } from './snippetStore.js';

export const initialVaultStatus = Object.freeze({ exists: false, unlocked: false, entry_count: 0, lock_timeout_secs: 0 });

export const filteredVaultEntries = (state) => state.entries.filter((e) => matchesQuery(e, state.searchQuery, true));
export const selectedVaultEntry = (state) => state.entries.find((e) => e.id === state.selectedEntryId) ?? null;
export const filteredPasswords = (state) =>
  state.unprotectedPasswords.filter((p) => matchesQuery(p, state.unprotectedSearchQuery, true));
export const selectedPassword = (state) =>
  state.unprotectedPasswords.find((p) => p.id === state.selectedUnprotectedId) ?? null;

// "Auto-lock in 4:59" for 299 seconds left.
export function autoLockText(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return `Auto-lock in ${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

const replaceById = (list, id, record) => list.map((item) => (item.id === id ? record : item));

export const ACTIVITY_NOTE_MS = 3000;

// An unprotected password as the page keeps it: its length in place of the text.
function withoutPassword({ password, ...record }) {
  return { ...record, passwordLength: [...(password ?? '')].length };
}

export function createVaultStore({ invoke, listen, log = console, now = () => Date.now(), setLater = setTimeout }) {
  const store = createStore({
    status: initialVaultStatus,
    entries: [],
    isLoading: false,
    error: null,
    selectedEntryId: null,
    searchQuery: '',
    unprotectedPasswords: [],
    selectedUnprotectedId: null,
    unprotectedSearchQuery: '',
    unprotectedLoading: false,
    keptEdit: null,
  });
  const { getState, setState } = store;
  // Raised by every action that changes whether the vault is open.
  let lockChanges = 0;
  let lastNoted = -Infinity;

  let later = null;
  async function noteActivity() {
    lastNoted = now();
    const asked = lockChanges;
    try {
      const status = await invoke('vault_note_activity');
      if (asked === lockChanges) setState({ status });
    } catch (error) {
      log.error('Failed to note vault activity:', errorText(error));
    }
  }

  async function refreshStatus() {
    const asked = lockChanges;
    try {
      const status = await invoke('vault_get_status');
      if (asked !== lockChanges) return;
      setState((state) =>
        !status.unlocked && state.entries.length > 0
          ? { status, entries: [], selectedEntryId: null }
          : { status },
      );
    } catch (error) {
      log.error('Failed to refresh vault status:', errorText(error));
    }
  }

  // Runs a vault command with the loading flag; a failure sets `error` and is
  // passed on.
  async function vaultCall(work) {
    setState({ isLoading: true, error: null });
    try {
      const reply = await work();
      setState({ isLoading: false });
      return reply;
    } catch (error) {
      setState({ isLoading: false, error: errorText(error) });
      throw error;
    }
  }

  // Runs an unprotected password command with its loading flag; a failure
  // is passed on, and no error text is kept.
  async function passwordCall(command, args, fold) {
    setState({ unprotectedLoading: true });
    try {
      const reply = await invoke(command, args);
      setState((state) => ({ ...fold(reply, state), unprotectedLoading: false }));
      return reply;
    } finally {
      setState({ unprotectedLoading: false });
    }
  }

  // The page's copy of a vault it locked: the status says so at once, with
  // the entries gone (an editor that goes with them keeps its edit).
  const closed = () => ({
    entries: [],
    selectedEntryId: null,
    status: { ...getState().status, unlocked: false, entry_count: 0, lock_timeout_secs: 0 },
  });

  return {
    ...store,
    refreshStatus,
    isUnlocked: () => Boolean(getState().status.unlocked),
    createVault: (password) =>
      vaultCall(async () => {
        lockChanges += 1;
        await invoke('vault_create', { password });
        await refreshStatus();
      }),
    unlockVault: (password) =>
      vaultCall(async () => {
        lockChanges += 1;
        const entries = await invoke('vault_unlock', { password });
        await refreshStatus();
        setState({ entries });
        return entries;
      }),
    async lockVault() {
      lockChanges += 1;
      try {
        await invoke('vault_lock');
        setState(closed());
        await refreshStatus();
      } catch (error) {
        log.error('Failed to lock vault:', errorText(error));
      }
    },
    resetVault: () =>
      vaultCall(async () => {
        lockChanges += 1;
        await invoke('vault_reset');
        setState({ ...closed(), keptEdit: null });
        await refreshStatus();
      }),
    async loadEntries() {
      await vaultCall(async () => setState({ entries: await invoke('vault_get_all_entries') })).catch(() => {});
    },
    createEntry: (entry) =>
      vaultCall(async () => {
        const created = await invoke('vault_create_entry', { entry });
        setState((state) => ({ entries: [...state.entries, created] }));
        return created;
      }),
    updateEntry: (id, update) =>
      vaultCall(async () => {
        const updated = await invoke('vault_update_entry', { id, update });
        setState((state) => ({ entries: replaceById(state.entries, id, updated) }));
        return updated;
      }),
    deleteEntry: (id) =>
      vaultCall(async () => {
        await invoke('vault_delete_entry', { id });
        setState((state) => ({
          entries: state.entries.filter((e) => e.id !== id),
          selectedEntryId: state.selectedEntryId === id ? null : state.selectedEntryId,
        }));
      }),
    // Activity within ACTIVITY_NOTE_MS of the last note is noted once that
    // time is up.
    noteActivity() {
      if (!getState().status.unlocked || later) return Promise.resolve();
      const wait = lastNoted + ACTIVITY_NOTE_MS - now();
      if (wait > 0) {
        later = setLater(() => {
          later = null;
          return noteActivity();
        }, wait);
        return Promise.resolve();
      }
      return noteActivity();
    },
    // Keeps the edit of the editor `key` for when the vault opens again.
    keepEdit(key, { password, ...form }) {
      setState({ keptEdit: { key, form, passwordDropped: password !== '' } });
    },
    // The kept edit of the editor `key`, or null.
    keptEditOf(key) {
      const kept = getState().keptEdit;
      return kept && kept.key === key ? kept : null;
    },
    // The editor has taken the kept edit back.
    dropKeptEdit: () => setState({ keptEdit: null }),
    listenVaultLocked() {
      return listen('vault-locked', () => {
        lockChanges += 1;
        setState(closed());
      });
    },
    setSelectedEntry: (selectedEntryId) => setState({ selectedEntryId }),
    setSearchQuery: (searchQuery) => setState({ searchQuery }),
    clearError: () => setState({ error: null }),

    async loadUnprotectedPasswords() {
      try {
        await passwordCall('get_all_unprotected_passwords', {}, (records) => ({
          unprotectedPasswords: records.map(withoutPassword),
        }));
      } catch (error) {
        log.error('Failed to load unprotected passwords:', errorText(error));
      }
    },
    // The clear password of one entry, read from the native side; kept nowhere.
    async readUnprotectedPassword(id) {
      const found = (await invoke('get_all_unprotected_passwords')).find((p) => p.id === id);
      if (!found) throw `Unprotected password not found: ${id}`;
      return found.password;
    },
    createUnprotectedPassword: (data) =>
      passwordCall('create_unprotected_password', { data }, (created, state) => ({
        unprotectedPasswords: [...state.unprotectedPasswords, withoutPassword(created)],
      })).then(withoutPassword),
    updateUnprotectedPassword: (id, data) =>
      passwordCall('update_unprotected_password', { id, data }, (updated, state) => ({
        unprotectedPasswords: replaceById(state.unprotectedPasswords, id, withoutPassword(updated)),
      })).then(withoutPassword),
    deleteUnprotectedPassword: (id) =>
      passwordCall('delete_unprotected_password', { id }, (_, state) => ({
        unprotectedPasswords: state.unprotectedPasswords.filter((p) => p.id !== id),
        selectedUnprotectedId: state.selectedUnprotectedId === id ? null : state.selectedUnprotectedId,
      })),
    setSelectedUnprotected: (selectedUnprotectedId) => setState({ selectedUnprotectedId }),
    setUnprotectedSearchQuery: (unprotectedSearchQuery) => setState({ unprotectedSearchQuery }),
  };
}
