// A text input that shows the rest of a suggested completion in grey after
// the typed text, with a hint; Tab takes the completion, Enter submits. Its
// key handling serves other fields that show a completion their own way.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { noAutofill } from '../../components/fieldHooks.js';

// The keys of a field with a completion: Tab takes the completion when there
// is one (without one, Tab moves on as usual); Enter submits.
export function completionKeyDown(event, { value, suffix, onComplete, onEnter }) {
  if (event.key === 'Tab' && suffix) {
    event.preventDefault();
    onComplete(value + suffix);
  } else if (event.key === 'Enter') {
    event.preventDefault();
    onEnter();
  }
}

export function CompletionInput({ label, value, suffix, hint, placeholder, onInput, onComplete, onEnter, autoFocus }) {
  const field = useRef(null);
  useLayoutEffect(() => {
    if (autoFocus) field.current?.focus();
  }, []);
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
        onKeyDown={(event) => completionKeyDown(event, { value, suffix, onComplete, onEnter })}
      />
    </div>
  );
}
