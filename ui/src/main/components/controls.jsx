// Small controls shared by the main window's screens.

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

export function Modal({ title, onClose, children, footer, wide = false }) {
  return (
    <div class="modal-backdrop">
      <div class={`modal${wide ? ' modal-wide' : ''}`} role="dialog" aria-label={title}>
        <div class="modal-header">
          <h2>{title}</h2>
          <button type="button" class="icon-button" title="Close" aria-label="Close dialog" onClick={onClose}>
            ✕
          </button>
        </div>
        <div class="modal-body">{children}</div>
        {footer && <div class="modal-footer">{footer}</div>}
      </div>
    </div>
  );
}
