// The snippets, the user settings, the snippet search and selection, and the
// undo record of the last bulk change.
//
// Settings are never written from the page's copy: until the first
// get_settings has answered every change is refused (the controls are inert),
// and each change is a read-modify-write of the keys it changes, one at a
// time, so a change never undoes what the native side or another change
// wrote meanwhile (an ignored window added from the context menu, settings
// brought by a sync, two quick edits).
import { createStore } from '../lib/store.js';

export const initialPageSettings = Object.freeze({
  triggerDelay: 100,
  maxSuggestions: 5,
  autoStart: false,
  showTrayIcon: true,
  snippetsPath: '',
  expandOnType: false,
  playSound: false,
  showIntelliSense: true,
  showVaultInIntelliSense: false,
  createSnippetShortcut: 'Alt+Shift+S',
  createSnippetMiddleClick: false,
  vaultStayUnlocked: false,
  powerUserEnabled: false,
  pipeAsBackspace: false,
  capsLockAsEnter: false,
  lineCutEnabled: false,
  lineCopyEnabled: false,
  powerSnippetsEnabled: false,
  keyboardInverterEnabled: false,
  keyboardInverterTriggerKey: 'F7',
  keyboardInverterLayout: 'QWERTY',
  keyboardInverterCustomMap: {},
  autoCheckUpdates: true,
});

export const errorText = (error) => {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
};

// One command of a store that has a loading flag (`isLoading`) and an error
// text (`error`): the flag is on while it runs and the error cleared; the
// reply is folded into the state, or the failure's text becomes the error.
// A failure is passed on when `passOn`; else the call answers undefined.
export async function storeCall({ invoke, setState }, command, args, fold, passOn = false) {
  setState({ isLoading: true, error: null });
  try {
    const reply = await invoke(command, args);
    setState((state) => ({ ...fold(reply, state), isLoading: false }));
    return reply;
  } catch (error) {
    setState({ isLoading: false, error: errorText(error) });
    if (passOn) throw error;
    return undefined;
  }
}

export function createSnippetStore({ invoke, log = console }) {
  const store = createStore({
    snippets: [],
    settings: initialPageSettings,
    settingsLoaded: false,
    isLoading: false,
    error: null,
    searchQuery: '',
    selectedSnippetId: null,
    undoState: null,
  });
  const { getState, setState } = store;
  let settingsWrites = Promise.resolve();

  // Runs a snippet command with the loading flag; the reply or undefined.
  const snippetCall = (command, args, fold) => storeCall({ invoke, setState }, command, args, fold);

  async function loadSnippets() {
    await snippetCall('get_all_snippets', {}, (snippets) => ({ snippets }));
  }

  async function importWith(command, filePath) {
    setState({ isLoading: true, error: null });
    try {
      const result = await invoke(command, { filePath });
      await loadSnippets();
      return result;
    } catch (error) {
      setState({ isLoading: false, error: errorText(error) });
      throw error;
    }
  }

  const actions = {
    loadSnippets,
    addSnippet: (snippet) =>
      snippetCall('create_snippet', { snippet }, (created, state) => ({
        snippets: [...state.snippets, created],
      })),
    updateSnippet: (id, snippet) =>
      snippetCall('update_snippet', { id, snippet }, (updated, state) => ({
        snippets: state.snippets.map((s) => (s.id === id ? updated : s)),
      })),
    deleteSnippet: (id) =>
      snippetCall('delete_snippet', { id }, (_, state) => ({
        snippets: state.snippets.filter((s) => s.id !== id),
        selectedSnippetId: state.selectedSnippetId === id ? null : state.selectedSnippetId,
      })),

    async loadSettings() {
      try {
        const settings = await invoke('get_settings');
        setState({ settings, settingsLoaded: true });
      } catch (error) {
        log.error('Failed to load settings:', error);
      }
    },

    // Changes the given keys of the stored settings; resolves once written
    // (or refused: a failure is logged and the settings stay as they were).
    updateSettings(changes) {
      settingsWrites = settingsWrites.then(async () => {
        if (!getState().settingsLoaded) {
          log.error('Failed to update settings:', 'the settings have not been loaded');
          return;
        }
        try {
          const current = await invoke('get_settings');
          const settings = await invoke('update_settings', { settings: { ...current, ...changes } });
          setState({ settings });
        } catch (error) {
          log.error('Failed to update settings:', error);
        }
      });
      return settingsWrites;
    },

    importSnippetsJson: (path) => importWith('import_snippets_json', path),
    importSnippetsBeeftext: (path) => importWith('import_snippets_beeftext', path),
    importSnippetsCsv: (path) => importWith('import_snippets_csv', path),

    async undo() {
      const { undoState } = getState();
      if (!undoState) return false;
      try {
        await invoke('bulk_restore_snippets', { snippets: undoState.snippets });
        await loadSnippets();
        setState({ undoState: null });
        return true;
      } catch (error) {
        log.error('Failed to undo:', error);
        return false;
      }
    },

    setSearchQuery: (searchQuery) => setState({ searchQuery }),
    setSelectedSnippet: (selectedSnippetId) => setState({ selectedSnippetId }),
    setUndoState: (undoState) => setState({ undoState }),
  };
  return { ...store, ...actions };
}

export function filteredSnippets({ snippets, searchQuery }) {
  if (!searchQuery) return snippets;
  const query = searchQuery.toLowerCase();
  const has = (text) => typeof text === 'string' && text.toLowerCase().includes(query);
  return snippets.filter(
    (s) => has(s.name) || has(s.abbreviation) || (s.tags ?? []).some((tag) => has(tag)),
  );
}

export function selectedSnippet({ snippets, selectedSnippetId }) {
  return snippets.find((s) => s.id === selectedSnippetId) ?? null;
}
