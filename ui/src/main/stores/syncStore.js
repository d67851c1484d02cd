// Cloud sync as the page sees it: the last status, whether a sync runs, the
// running sync's progress and the last sync error.
import { createStore } from '../lib/store.js';
import { errorText } from './snippetStore.js';

export const initialSyncStatus = Object.freeze({
  isSyncing: false,
  lastSync: null,
  pendingChanges: 0,
  isOnline: false,
  syncEnabled: false,
  syncIntervalSecs: 300,
});

// How long an enable or disable keeps status refreshes away, and how long the
// last progress stays after a run.
export const SETTLE_MS = 5000;
export const PROGRESS_HOLD_MS = 2000;

const ended = (operation) => operation === 'completed' || operation === 'error';

export function createSyncStore({ invoke, listen, log = console, timers = globalThis }) {
  const store = createStore({
    status: initialSyncStatus,
    isSyncing: false,
    isUpdating: false,
    lastError: null,
    progress: null,
  });
  const { getState, setState } = store;

  const actions = {
    async refreshStatus() {
      if (getState().isUpdating) {
        log.log('[Sync] Skipping refresh - update in progress');
        return;
      }
      try {
        const status = await invoke('sync_get_status');
        if (getState().isUpdating) {
          log.log('[Sync] Skipping status update - update started during refresh');
          return;
        }
        setState({ status, isSyncing: Boolean(status.isSyncing) });
      } catch {
        if (!getState().isUpdating) setState({ status: initialSyncStatus, isSyncing: false });
      }
    },

    async syncNow() {
      setState({ isSyncing: true, lastError: null });
      try {
        const result = await invoke('sync_now');
        const errors = result.errors ?? [];
        setState({ isSyncing: false, lastError: errors.length ? errors.join('; ') : null });
        actions.refreshStatus();
        return result;
      } catch (error) {
        setState({ isSyncing: false, lastError: errorText(error) });
        throw error;
      }
    },

    async setSyncEnabled(enabled) {
      setState({ isUpdating: true });
      try {
        await invoke('sync_set_enabled', { enabled });
        setState((state) => ({ status: { ...state.status, syncEnabled: enabled } }));
        timers.setTimeout(() => setState({ isUpdating: false }), SETTLE_MS);
      } catch (error) {
        setState({ lastError: errorText(error), isUpdating: false });
        throw error;
      }
    },

    async setSyncInterval(seconds) {
      try {
        await invoke('sync_set_interval', { seconds });
        setState((state) => ({ status: { ...state.status, syncIntervalSecs: seconds } }));
      } catch (error) {
        setState({ lastError: errorText(error) });
        throw error;
      }
    },

    // Listens to "sync-progress"; resolves with a function that stops.
    subscribeToProgress() {
      return listen('sync-progress', ({ payload }) => {
        setState({ progress: payload, ...(ended(payload?.operation) ? {} : { isSyncing: true }) });
        if (ended(payload?.operation)) {
          setState({ isSyncing: false });
          timers.setTimeout(() => {
            setState({ progress: null });
            actions.refreshStatus();
          }, PROGRESS_HOLD_MS);
        }
      });
    },
  };
  return { ...store, ...actions };
}
