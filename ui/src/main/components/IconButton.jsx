// A button that shows only an icon (an SVG of lucide-preact): its label is
// its accessible name and its tooltip; `buttonRef` is given the button.

export function IconButton({ icon: Icon, label, size = 16, class: extra = '', buttonRef, children, ...rest }) {
  return (
    <button
      type="button"
      ref={buttonRef}
      class={`icon-button${extra ? ` ${extra}` : ''}`}
      aria-label={label}
      title={label}
      {...rest}
    >
      <Icon size={size} aria-hidden="true" />
      {children}
    </button>
  );
}
