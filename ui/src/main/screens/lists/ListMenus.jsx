// The entry lists' right-click menus (selection, tag, "All") and the dialog
// that confirms deleting several records. A click anywhere in the window
// closes the menus (the list's window click handler).
import { Modal } from '../../components/controls.jsx';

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

export function DeleteDialog({ title, question, onCancel, onDelete }) {
  return (
    <Modal
      title={title}
      onClose={onCancel}
      footer={
        <>
          <button type="button" class="button secondary" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" class="button danger" onClick={onDelete}>
            Delete
          </button>
        </>
      }
    >
      <p>{question}</p>
    </Modal>
  );
}
