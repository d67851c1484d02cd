// Save and delete of the genius and power snippet editors: the commands of
// the kind ("create_genius_snippet" and so on), the saving flag, and the
// error shown in the editor (and logged) when a command fails.
import { useState } from 'preact/hooks';
import { invoke } from '../../../bridge.js';
import { errorText } from '../../stores/snippetStore.js';

// kind: "genius" or "power"; snippet: the open record, or null for a new one;
// onChanged: after a save or delete; onClose: leaves the editor.
export function useEntryCommands({ kind, snippet, onChanged, onClose }) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const noun = `${kind} snippet`;
  const fail = (what, e) => {
    console.error(`Failed to ${what} ${noun}:`, e);
    setError(`Failed to ${what} ${noun}: ${errorText(e)}`);
  };

  // `check`, when given, runs first (while saving): the save goes ahead only
  // when it answers true. Answers whether the snippet was saved.
  async function save(payload, check) {
    setSaving(true);
    setError('');
    try {
      if (check && !(await check())) return false;
      if (snippet) await invoke(`update_${kind}_snippet`, { id: snippet.id, snippet: payload });
      else await invoke(`create_${kind}_snippet`, { snippet: payload });
      onChanged();
      if (!snippet) onClose();
      return true;
    } catch (e) {
      fail('save', e);
      return false;
    } finally {
      setSaving(false);
    }
  }

  async function remove() {
    if (!window.confirm(`Are you sure you want to delete this ${noun}?`)) return;
    try {
      await invoke(`delete_${kind}_snippet`, { id: snippet.id });
      onChanged();
      onClose();
    } catch (e) {
      fail('delete', e);
    }
  }

  return { saving, error, setError, save, remove };
}
