// Records the create-snippet shortcut from the keys the user presses.
import { useLayoutEffect, useState } from 'preact/hooks';
import { isValidShortcut, recordKeyDown, recordKeyUp } from '../lib/shortcut.js';

export function ShortcutRecorder({ value, onChange, disabled }) {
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

  if (!recording) {
    return (
      <button
        type="button"
        class="shortcut-button"
        disabled={disabled}
        onClick={() => {
          setText('');
          setRecording(true);
        }}
      >
        {value || 'Click to set'}
      </button>
    );
  }
  return (
    <div class="shortcut-recorder">
      <span class="shortcut-text" data-testid="shortcut-text">
        {text || 'Press keys...'}
      </span>
      <button
        type="button"
        title="Confirm"
        class="icon-button confirm"
        disabled={!isValidShortcut(text)}
        onClick={() => {
          onChange(text);
          setRecording(false);
        }}
      >
        ✓
      </button>
      <button type="button" title="Cancel" class="icon-button" onClick={() => setRecording(false)}>
        ✕
      </button>
    </div>
  );
}
