// The least of the template, vault and password stores that the frame needs:
// their first loads and refreshes. Their lists and editors extend them.
import { invoke } from '../../bridge.js';
import { createStore } from '../lib/store.js';
import { errorText } from './snippetStore.js';

function loadingStore(command, field, initial) {
  const store = createStore({ [field]: initial, error: null });
  return {
    ...store,
    async load() {
      try {
        store.setState({ [field]: await invoke(command), error: null });
      } catch (error) {
        store.setState({ error: errorText(error) });
      }
    },
  };
}

export const templateStore = loadingStore('get_all_templates', 'templates', []);
export const passwordStore = loadingStore('get_all_unprotected_passwords', 'passwords', []);
const vault = loadingStore('vault_get_status', 'status', null);
const entries = loadingStore('vault_get_all_entries', 'entries', []);
export const vaultStore = {
  ...vault,
  refreshStatus: vault.load,
  loadEntries: entries.load,
  entries,
  isUnlocked: () => Boolean(vault.getState().status?.unlocked),
};
