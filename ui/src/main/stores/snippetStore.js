// The snippets, the user settings, the snippet search and selection, and the
// undo record of the last bulk change.
//
// The list holds every snippet without its content but with the line its row
// shows, and without the fields that hold their default (get_snippet_list),
// so that the page holds what it shows, not every
// entry: the whole snippets of the rows in view that have neither a title nor
// that line, and of the one open in the editor, are asked for by id
// (`loadWhole`, get_snippets_by_ids, batched) and kept in `whole`, which keeps
// the most recent few hundred; `wholeSnippets` answers whole snippets for any
// ids (an undo record keeps them). `refreshSnippets` asks for the list only
// when the store's version moved since the list held was asked for.
//
// Settings are never written from the page's copy: until the first
// get_settings has answered every change is refused (the controls are inert),
// and each change is a read-modify-write of the keys it changes, one at a
// time, so a change never undoes what the native side or another change
// wrote meanwhile (an ignored window added from the context menu, settings
// brought by a sync, two quick edits).
import { createStore } from '../lib/store.js';
import { contentPreview } from '../lib/text.js';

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

// A list record of a whole snippet as get_snippet_list gives it: everything
// but what the list never reads, with the line its row shows when it has no
// title, and its tags, `disabled` and `isRichText` only where they are not
// the default (no tags, false).
export function listRecordOf({ content, createdAt, updatedAt, useCount, tags, disabled, isRichText, ...listed }) {
  const record = listed.title ? listed : { ...listed, preview: contentPreview(content ?? '') };
  if (tags?.length) record.tags = tags;
  if (disabled) record.disabled = true;
  if (isRichText) record.isRichText = true;
  return record;
}

// How many whole snippets `whole` keeps: a few screens of rows.
export const WHOLE_KEPT = 400;

export function createSnippetStore({ invoke, log = console }) {
  const store = createStore({
    snippets: [],
    whole: new Map(),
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

  // `whole` with these whole snippets put in, the oldest beyond WHOLE_KEPT
  // left out (never the one open in the editor).
  function keptWith(snippets, state) {
    const whole = new Map(state.whole);
    for (const snippet of snippets) {
      whole.delete(snippet.id);
      whole.set(snippet.id, snippet);
    }
    for (const id of whole.keys()) {
      if (whole.size <= WHOLE_KEPT) break;
      if (id !== state.selectedSnippetId) whole.delete(id);
    }
    return whole;
  }

  // The ids asked for since the last batch went, those on their way, and the
  // next batch.
  let wanted = new Set();
  const onTheWay = new Set();
  let batch = null;
  async function fetchWanted() {
    await Promise.resolve();
    const ids = [...wanted];
    wanted = new Set();
    batch = null;
    for (const id of ids) onTheWay.add(id);
    try {
      const snippets = await invoke('get_snippets_by_ids', { ids });
      setState((state) => ({ whole: keptWith(snippets, state) }));
    } catch (error) {
      log.error('Failed to load snippets:', error);
    } finally {
      for (const id of ids) onTheWay.delete(id);
    }
  }
  // Asks for the whole snippets of these ids that are neither held nor on
  // their way; the ids of one turn of the page go in one call.
  function loadWhole(ids) {
    const { whole } = getState();
    for (const id of ids) if (!whole.has(id) && !onTheWay.has(id)) wanted.add(id);
    if (wanted.size > 0) batch ??= fetchWanted();
  }

  // The whole snippets held are asked for again after the list: they stay in
  // view (and in the editor) until the answer replaces them, and those no
  // snippet has any more go.
  async function refreshWhole() {
    const ids = [...getState().whole.keys()];
    if (ids.length === 0) return;
    try {
      const snippets = await invoke('get_snippets_by_ids', { ids });
      setState((state) => {
        const whole = new Map(state.whole);
        for (const id of ids) whole.delete(id);
        return { whole: keptWith(snippets, { ...state, whole }) };
      });
    } catch (error) {
      log.error('Failed to load snippets:', error);
    }
  }

  // The store's version (get_snippet_list_version) asked for just before the
  // list held: that list is at least as new as it. Null when unknown.
  let listVersion = null;
  const storeVersion = () => invoke('get_snippet_list_version').catch(() => null);
  async function versionedList(command, args) {
    const version = await storeVersion();
    const snippets = await invoke(command, args);
    listVersion = version;
    return snippets;
  }

  async function loadSnippets() {
    const listed = await storeCall({ invoke: versionedList, setState }, 'get_snippet_list', {}, (snippets) => ({
      snippets,
    }));
    if (listed) await refreshWhole();
  }

  // Loads the list unless the store is still at the version of the list held
  // (the list screen's load when mounted, which comes right after the start's
  // own load, or back on its tab with nothing changed meanwhile).
  async function refreshSnippets() {
    if (listVersion !== null && (await storeVersion()) === listVersion) return;
    await loadSnippets();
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
    refreshSnippets,
    loadWhole,
    // Whole snippets for the ids, in their order (an id no snippet has is
    // left out).
    async wholeSnippets(ids) {
      const held = getState().whole;
      const missing = ids.filter((id) => !held.has(id));
      const fetched = missing.length > 0 ? await invoke('get_snippets_by_ids', { ids: missing }) : [];
      const byId = new Map(fetched.map((s) => [s.id, s]));
      return ids.map((id) => held.get(id) ?? byId.get(id)).filter(Boolean);
    },
    addSnippet: (snippet) =>
      snippetCall('create_snippet', { snippet }, (created, state) => ({
        snippets: [...state.snippets, listRecordOf(created)],
        whole: keptWith([created], state),
      })),
    updateSnippet: (id, snippet) =>
      snippetCall('update_snippet', { id, snippet }, (updated, state) => ({
        snippets: state.snippets.map((s) => (s.id === id ? listRecordOf(updated) : s)),
        whole: keptWith([updated], state),
      })),
    deleteSnippet: (id) =>
      snippetCall('delete_snippet', { id }, (_, state) => {
        const whole = new Map(state.whole);
        whole.delete(id);
        return {
          snippets: state.snippets.filter((s) => s.id !== id),
          whole,
          selectedSnippetId: state.selectedSnippetId === id ? null : state.selectedSnippetId,
        };
      }),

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

// The whole snippet open in the editor, once it is held.
export function selectedSnippet({ whole, selectedSnippetId }) {
  return whole.get(selectedSnippetId) ?? null;
}
