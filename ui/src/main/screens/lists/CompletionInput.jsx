// A text input that shows the rest of a suggested completion in grey after
// the typed text, with a hint; Tab takes the completion, Enter submits.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { noAutofill } from '../../components/fieldHooks.js';

export function CompletionInput({ label, value, suffix, hint, placeholder, onInput, onComplete, onEnter, autoFocus }) {
  const field = useRef(null);
  useLayoutEffect(() => {
    if (autoFocus) field.current?.focus();
  }, []);
  const onKeyDown = (event) => {
    if (event.key === 'Tab' && suffix) {
      event.preventDefault();
      onComplete(value + suffix);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      onEnter();
    }
  };
  return (
    <div class="completion-field">
      <div class="completion" aria-hidden="true">
        <span class="invisible">{value}</span>
        {suffix && (
          <>
            <span class="completion-rest" data-testid="tag-completion">
              {suffix}
            </span>
            <span class="completion-hint"> {hint}</span>
          </>
        )}
      </div>
      <input
        ref={field}
        type="text"
        aria-label={label}
        {...noAutofill}
        placeholder={value === '' && !suffix ? placeholder : ''}
        value={value}
        onInput={(event) => onInput(event.currentTarget.value)}
        onKeyDown={onKeyDown}
      />
    </div>
  );
}
