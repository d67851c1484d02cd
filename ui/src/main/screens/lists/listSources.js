// Where a list's records, search text and undo record live: the snippet list
// keeps them in snippetStore (so the search and the undo record survive a
// remount), its records without their content and the whole snippets of the
// rows in view beside them (`whole`, `loadWhole`); the genius and power lists
// hold their own whole records, loaded when mounted. `recordsOf(ids)` answers
// the whole records of the ids, for an undo record. The snippet list, when
// mounted, loads its records only when the store changed since they were
// loaded.
import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../../../bridge.js';
import { useStore } from '../../lib/useStore.js';
import { snippetStore } from '../../stores/index.js';

export function useSnippetSource() {
  const state = useStore(snippetStore);
  useEffect(() => {
    snippetStore.refreshSnippets();
  }, []);
  return {
    records: state.snippets,
    whole: state.whole,
    loadWhole: snippetStore.loadWhole,
    recordsOf: snippetStore.wholeSnippets,
    loading: state.isLoading,
    search: state.searchQuery,
    setSearch: snippetStore.setSearchQuery,
    reload: snippetStore.loadSnippets,
    undoRecord: state.undoState,
    setUndoRecord: snippetStore.setUndoState,
    undo: snippetStore.undo,
  };
}

export function useOwnSource(kind) {
  const [records, setRecords] = useState([]);
  const [loaded, setLoaded] = useState(false);
  const [search, setSearch] = useState('');
  const [undoRecord, setUndoRecord] = useState(null);
  const held = useRef(null);
  held.current = undoRecord;

  async function reload() {
    try {
      setRecords(await invoke(kind.load));
    } catch (error) {
      console.error(kind.loadFailed, error);
    } finally {
      setLoaded(true);
    }
  }
  useEffect(() => {
    reload();
  }, []);

  async function undo() {
    const record = held.current;
    if (!record) return false;
    try {
      await invoke(kind.commands.restore, { snippets: record.snippets });
      await reload();
      setUndoRecord(null);
      return true;
    } catch (error) {
      console.error('Failed to undo:', error);
      return false;
    }
  }

  const recordsOf = async (ids) => {
    const picked = new Set(ids);
    return records.filter((r) => picked.has(r.id));
  };

  return { records, recordsOf, loading: !loaded, search, setSearch, reload, undoRecord, setUndoRecord, undo };
}
