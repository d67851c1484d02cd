// The unsaved edits of the open editor. An editor holds the guard while it is
// shown: whether its form differs from what it opened with or last saved,
// whether it can be saved, and its save (answering whether it saved). The
// frame asks the guard before it shows something else in the editor's place
// (pendingEdits), and the page asks before it is left (reloaded or closed)
// while the edits are unsaved. Ctrl+S (Meta+S) saves while no dialog is open.
// The native side hears whether the open editor holds unsaved edits, so that a
// second start of the program asks here before it restarts (AppRoot).
import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge.js';

let held = null;
// What the native side was told last.
let reported = false;

function report(unsaved) {
  if (unsaved === reported) return;
  reported = unsaved;
  invoke('set_unsaved_edits', { unsaved }).catch((e) => console.error('Failed to report unsaved edits:', e));
}

// The guard of the open editor when it has unsaved edits, else null.
export function pendingEdits() {
  return held?.current.dirty ? held.current : null;
}

const dialogOpen = () => document.querySelector('[role="dialog"], [role="alertdialog"]') !== null;

export const isSaveKey = (event) =>
  (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 's';

// guard: {noun, dirty, canSave, save: () => Promise<boolean>}, read afresh on
// every render.
export function useEditGuard(guard) {
  const current = useRef(guard);
  current.current = guard;
  useEffect(() => {
    if (held === current) report(Boolean(guard.dirty));
  });
  useEffect(() => {
    held = current;
    report(Boolean(current.current.dirty));
    const onKey = (event) => {
      if (!isSaveKey(event) || dialogOpen()) return;
      event.preventDefault();
      if (current.current.canSave) current.current.save();
    };
    const onLeave = (event) => {
      if (!current.current.dirty) return;
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('beforeunload', onLeave);
    return () => {
      if (held === current) {
        held = null;
        report(false);
      }
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('beforeunload', onLeave);
    };
  }, []);
}

// What a form would save, as text, against what it opened with (or `opened`,
// what the record holds, when the form starts from edits kept elsewhere) or
// last saved: `markClean(value)` takes the value the form holds now (or is
// being set to) as the clean one, and renders again so that the guard hears
// it; `markClean()` takes the next value the form is given.
export function useCleanForm(value, opened = value) {
  const clean = useRef(undefined);
  const [, rendered] = useState(0);
  const text = value === undefined ? undefined : JSON.stringify(value);
  if (clean.current === undefined && opened !== undefined) clean.current = JSON.stringify(opened);
  return {
    dirty: text !== undefined && clean.current !== undefined && text !== clean.current,
    markClean: (next) => {
      clean.current = next === undefined ? undefined : JSON.stringify(next);
      rendered((n) => n + 1);
    },
  };
}
