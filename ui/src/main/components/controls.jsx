// Small controls shared by the main window's screens.
import { X } from 'lucide-preact';
import { useId } from 'preact/hooks';
import { useDialogFocus } from './dialogFocus.js';
import { IconButton } from './IconButton.jsx';

export function Switch({ label, checked, onChange, disabled = false, tone = 'blue' }) {
  return (
    <button
      type="button"
      role="switch"
      aria-label={label}
      aria-checked={checked ? 'true' : 'false'}
      class={`switch switch-${tone}${checked ? ' on' : ''}`}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span class="switch-knob" />
    </button>
  );
}

export function SettingRow({ label, description, children }) {
  return (
    <div class="setting-row">
      <div class="setting-text">
        <div class="setting-label">{label}</div>
        {description && <div class="setting-description">{description}</div>}
      </div>
      {children}
    </div>
  );
}

export const Spinner = () => <span class="spinner" aria-hidden="true" />;

// An in-page dialog (the keyboard as dialogFocus.js says): Escape and the
// close button call `onClose`.
export function Modal({ title, onClose, children, footer, wide = false, testId }) {
  const dialog = useDialogFocus(onClose);
  const heading = useId();
  return (
    <div class="modal-backdrop">
      <div
        ref={dialog}
        class={`modal${wide ? ' modal-wide' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={heading}
        tabIndex={-1}
        data-testid={testId}
      >
        <div class="modal-header">
          <h2 id={heading}>{title}</h2>
          <IconButton icon={X} label="Close dialog" data-dialog-close onClick={onClose} />
        </div>
        <div class="modal-body">{children}</div>
        {footer && <div class="modal-footer">{footer}</div>}
      </div>
    </div>
  );
}
