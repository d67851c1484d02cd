// Records the create-snippet shortcut from the keys the user presses.
import { useShortcutRecorder } from './useShortcutRecorder.js';

export function ShortcutRecorder({ value, onChange, disabled }) {
  const recorder = useShortcutRecorder(onChange);

  if (!recorder.recording) {
    return (
      <button type="button" class="shortcut-button" disabled={disabled} onClick={recorder.start}>
        {value || 'Click to set'}
      </button>
    );
  }
  return (
    <div class="shortcut-recorder">
      <span class="shortcut-text" data-testid="shortcut-text">
        {recorder.text || 'Press keys...'}
      </span>
      <button
        type="button"
        title="Confirm"
        class="icon-button confirm"
        disabled={!recorder.usable}
        onClick={recorder.confirm}
      >
        ✓
      </button>
      <button type="button" title="Cancel" class="icon-button" onClick={recorder.cancel}>
        ✕
      </button>
    </div>
  );
}
