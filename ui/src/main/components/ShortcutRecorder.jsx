// Records the create-snippet shortcut from the keys the user presses, and
// says why a combination cannot be confirmed.
import { Check, X } from 'lucide-preact';
import { useId } from 'preact/hooks';
import { IconButton } from './IconButton.jsx';
import { useShortcutRecorder } from './useShortcutRecorder.js';

export function ShortcutRecorder({ value, onChange, disabled }) {
  const recorder = useShortcutRecorder(onChange);
  const reason = useId();

  if (!recorder.recording) {
    return (
      <button
        type="button"
        class="shortcut-button"
        aria-label={`Create Snippet Shortcut: ${value || 'not set'}`}
        title="Click to record a new shortcut"
        disabled={disabled}
        onClick={recorder.start}
      >
        {value || 'Click to set'}
      </button>
    );
  }
  return (
    <div class="shortcut-field">
      <div class="shortcut-recorder" role="group" aria-label="Shortcut recorder">
        <span class="shortcut-text" data-testid="shortcut-text" aria-live="polite">
          {recorder.text || 'Press keys...'}
        </span>
        <IconButton
          icon={Check}
          label="Confirm"
          class="confirm"
          disabled={!recorder.usable}
          aria-describedby={recorder.problem ? reason : undefined}
          onClick={recorder.confirm}
        />
        <IconButton icon={X} label="Cancel" onClick={recorder.cancel} />
      </div>
      {recorder.problem && (
        <span id={reason} class="warning-text" data-testid="shortcut-problem">
          {recorder.problem}
        </span>
      )}
    </div>
  );
}
