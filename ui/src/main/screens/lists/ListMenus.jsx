// The entry lists' right-click menus: selection, tag and "All". A click
// anywhere in the window closes them (the list's window click handler).

function PopupMenu({ at, label, children }) {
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

function MenuItem({ onClick, children, danger = false }) {
  return (
    <button type="button" role="menuitem" class={`menu-item${danger ? ' danger' : ''}`} onClick={onClick}>
      {children}
    </button>
  );
}

// `onTags` is called with "addTags" or "removeTags".
export function RowMenu({ at, toggleLabel, count, onToggle, onDelete, onTags }) {
  return (
    <PopupMenu at={at} label="Selection">
      <MenuItem onClick={onToggle}>{toggleLabel}</MenuItem>
      <MenuItem danger onClick={onDelete}>
        Delete ({count})
      </MenuItem>
      <MenuItem onClick={() => onTags('addTags')}>Add Tags...</MenuItem>
      <MenuItem onClick={() => onTags('removeTags')}>Remove Tags...</MenuItem>
    </PopupMenu>
  );
}

export function TagMenu({ at, tag, onSetDisabled, onEnableOnly }) {
  return (
    <PopupMenu at={at} label={`Tag: ${tag}`}>
      <div class="menu-header">Tag: {tag}</div>
      <MenuItem onClick={() => onSetDisabled(true)}>Disable all</MenuItem>
      <MenuItem onClick={() => onSetDisabled(false)}>Enable all</MenuItem>
      <hr class="menu-separator" />
      <MenuItem onClick={onEnableOnly}>Enable only this tag</MenuItem>
    </PopupMenu>
  );
}

export function AllMenu({ at, onEnableAll }) {
  return (
    <PopupMenu at={at} label="All tags">
      <MenuItem onClick={onEnableAll}>Enable all snippets</MenuItem>
    </PopupMenu>
  );
}
