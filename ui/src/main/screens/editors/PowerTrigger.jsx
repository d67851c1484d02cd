// How a power snippet starts: its abbreviation, or a global shortcut recorded
// from the keys pressed (one printable key with Ctrl, Alt or Win).
import { noAutofill } from '../../components/fieldHooks.js';
import { useShortcutRecorder } from '../../components/useShortcutRecorder.js';
import { trimAbbreviation } from '../../lib/abbreviation.js';
import { isValidShortcut } from '../../lib/shortcut.js';

// `firstField` is given the abbreviation field, the editor's first field.
export function PowerTrigger({ firstField, mode, onMode, abbreviation, onAbbreviation, shortcut, onShortcut }) {
  return (
    <div class="field">
      <span>Trigger Method *</span>
      <div class="mode-buttons">
        <button
          type="button"
          class={`button${mode === 'abbreviation' ? ' selected' : ''}`}
          aria-pressed={mode === 'abbreviation' ? 'true' : 'false'}
          onClick={() => onMode('abbreviation')}
        >
          Abbreviation
        </button>
        <button
          type="button"
          class={`button${mode === 'shortcut' ? ' selected' : ''}`}
          aria-pressed={mode === 'shortcut' ? 'true' : 'false'}
          onClick={() => onMode('shortcut')}
        >
          Keyboard Shortcut
        </button>
      </div>
      {mode === 'abbreviation' ? (
        <input
          {...noAutofill}
          ref={firstField}
          aria-label="Abbreviation"
          placeholder="e.g., pwlogin"
          value={abbreviation}
          onInput={(e) => onAbbreviation(e.currentTarget.value)}
          onBlur={() => onAbbreviation(trimAbbreviation(abbreviation))}
        />
      ) : (
        <ShortcutField shortcut={shortcut} onShortcut={onShortcut} />
      )}
    </div>
  );
}

function ShortcutField({ shortcut, onShortcut }) {
  const recorder = useShortcutRecorder(onShortcut);

  if (recorder.recording) {
    return (
      <div class="shortcut-recorder" role="group" aria-label="Shortcut recorder">
        <span class="shortcut-text" data-testid="shortcut-text">
          {recorder.text || 'Press keys...'}
        </span>
        <button type="button" class="button primary" disabled={!recorder.usable} onClick={recorder.confirm}>
          Confirm
        </button>
        <button type="button" class="button" onClick={recorder.cancel}>
          Cancel
        </button>
        {recorder.problem && (
          <span class="warning-text" data-testid="shortcut-problem">
            {recorder.problem}
          </span>
        )}
      </div>
    );
  }
  const unusable = shortcut.trim() !== '' && !isValidShortcut(shortcut.trim());
  return (
    <>
      <div class="shortcut-recorder">
        <span class="shortcut-text" data-testid="shortcut-text">
          {shortcut || 'No shortcut set'}
        </span>
        <button type="button" class="button" onClick={recorder.start}>
          Record
        </button>
        {shortcut && (
          <button type="button" class="button" onClick={() => onShortcut('')}>
            Clear
          </button>
        )}
      </div>
      {unusable && (
        <span class="error-text" role="alert">
          This shortcut needs one letter, digit or punctuation key and at least one of Ctrl, Alt or Win: record it again.
        </span>
      )}
      <span class="hint">Press a key combination (e.g., Ctrl+Shift+P) to trigger this power snippet globally</span>
    </>
  );
}
