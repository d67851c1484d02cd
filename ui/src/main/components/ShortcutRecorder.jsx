// Records the create-snippet shortcut from the keys the user presses.
import { useState } from 'preact/hooks';
import { isValidShortcut } from '../lib/shortcut.js';
import { useShortcutCapture } from './useShortcutCapture.js';

export function ShortcutRecorder({ value, onChange, disabled }) {
  const [recording, setRecording] = useState(false);
  const [text, setText] = useState('');

  useShortcutCapture(recording, setText);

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
