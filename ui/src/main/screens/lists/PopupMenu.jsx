// A small menu at a point of the window (a right-click menu). Clicks inside
// it reach its items; the window's click handler of the list closes it.

export function PopupMenu({ at, label, children }) {
  return (
    <div
      class="popup-menu"
      role="menu"
      aria-label={label}
      style={{ left: `${at.x}px`, top: `${at.y}px` }}
      onContextMenu={(event) => event.preventDefault()}
    >
      {children}
    </div>
  );
}

export function MenuItem({ onClick, children, danger = false }) {
  return (
    <button type="button" role="menuitem" class={`menu-item${danger ? ' danger' : ''}`} onClick={onClick}>
      {children}
    </button>
  );
}
