// Key capture for the shortcut recorders: while `recording`, every key press
// and release on the window is withheld from the page and turned into the
// recorder's text (see ../lib/shortcut.js).
import { useLayoutEffect } from 'preact/hooks';
import { recordKeyDown, recordKeyUp } from '../lib/shortcut.js';

export function useShortcutCapture(recording, setText) {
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
}
