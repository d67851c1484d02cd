import { NoEntryIcon, outline as iconOutline } from '../icons.jsx';
import { offersDisable } from './rows.js';

const outline = iconOutline(14);

const EditIcon = () => (
  <svg {...outline}>
    <path d="M11 4H4a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h14a2 2 0 0 0 2-2v-7" />
    <path d="M18.5 2.5a2.1 2.1 0 0 1 3 3L12 15l-4 1 1-4z" />
  </svg>
);
const BinIcon = () => (
  <svg {...outline}>
    <path d="M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2m3 0v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6" />
    <path d="M10 11v6M14 11v6" />
  </svg>
);

// The row menu: Disable (not for vault rows), Edit and Delete for one match.
export function PopupRowMenu({ menuRef, menu, deleting, onDisable, onEdit, onDelete }) {
  return (
    <div
      ref={menuRef}
      class="row-menu"
      style={{ left: `${menu.left}px`, top: `${menu.top}px` }}
      onMouseDown={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.preventDefault()}
    >
      {offersDisable(menu.match) && (
        <button type="button" class="row-menu-item" onClick={onDisable}>
          <NoEntryIcon size={14} />
          Disable
        </button>
      )}
      <button type="button" class="row-menu-item" onClick={onEdit}>
        <EditIcon />
        Edit
      </button>
      <div class="row-menu-separator" />
      <button type="button" class="row-menu-item danger" disabled={deleting} onClick={deleting ? undefined : onDelete}>
        <BinIcon />
        {deleting ? 'Deleting...' : 'Delete'}
      </button>
    </div>
  );
}
