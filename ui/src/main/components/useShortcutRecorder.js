// The state of a shortcut recorder. `start` begins with an empty text; while
// recording, every key press and release on the window is withheld from the
// page and turned into `text` (see ../lib/shortcut.js). `usable` says whether
// the text may be stored, `problem` why not (null when nothing was pressed); `confirm` hands it to `onRecorded` and stops,
// `cancel` stops without it.
import { useLayoutEffect, useState } from 'preact/hooks';
import { isValidShortcut, recordKeyDown, recordKeyUp, shortcutProblem } from '../lib/shortcut.js';

export function useShortcutRecorder(onRecorded) {
  const [recording, setRecording] = useState(false);
  const [text, setText] = useState('');

  // Listening starts with the render that shows the recorder, so no key
  // pressed right after the click is missed.
  useLayoutEffect(() => {
    if (!recording) return undefined;
    const withhold = (event) => {
      event.preventDefault();
      event.stopPropagation();
    };
    const down = (event) => {
      withhold(event);
      setText(recordKeyDown(event));
    };
    const up = (event) => {
      withhold(event);
      setText((current) => recordKeyUp(current, event));
    };
    window.addEventListener('keydown', down, true);
    window.addEventListener('keyup', up, true);
    return () => {
      window.removeEventListener('keydown', down, true);
      window.removeEventListener('keyup', up, true);
    };
  }, [recording]);

  return {
    recording,
    text,
    usable: isValidShortcut(text),
    problem: shortcutProblem(text),
    start: () => {
      setText('');
      setRecording(true);
    },
    confirm: () => {
      onRecorded(text);
      setRecording(false);
    },
    cancel: () => setRecording(false),
  };
}
