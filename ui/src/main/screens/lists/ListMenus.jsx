// The entry lists' menus: selection, tag and "All", and the keyboard every
// menu of the lists follows. A right-click or the Menu key (Shift+F10) opens
// one at the place. A click anywhere in the window closes it (the list's
// window click handler).
import { useLayoutEffect, useRef } from 'preact/hooks';

// Whether the key press asks for the focused element's menu.
export const isMenuKey = (event) => event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);

// Where a menu opened from the keyboard goes: under the left of the element.
export function menuPlaceOf(element) {
  const box = element.getBoundingClientRect();
  return { x: Math.round(box.left + Math.min(16, box.width / 2)), y: Math.round(box.bottom) };
}

const MENU_MARGIN = 4;

// The keyboard of a menu: it takes the focus when it opens (its first item),
// the arrows, Home and End move through its items, Escape and Tab close it,
// and the focus goes back where it was: before an item acts too, so that a
// dialog the item opens gives it back there. The menu element takes `ref`,
// `onKeyDown` and `onClickCapture`.
export function useMenuKeys(onClose) {
  const menu = useRef(null);
  const opener = useRef(undefined);
  if (opener.current === undefined) opener.current = document.activeElement;
  const close = useRef(onClose);
  close.current = onClose;

  const items = () => [...menu.current.querySelectorAll('[role="menuitem"]')];
  const giveBack = () => {
    const before = opener.current;
    if (before instanceof HTMLElement && before.isConnected) before.focus();
  };

  useLayoutEffect(() => {
    const element = menu.current;
    items()[0]?.focus();
    return () => {
      const focused = document.activeElement;
      if (!focused || focused === document.body || element.contains(focused)) giveBack();
    };
  }, []);

  function onKeyDown(event) {
    const all = items();
    const at = all.indexOf(document.activeElement);
    const moves = {
      ArrowDown: () => all[(at + 1) % all.length],
      ArrowUp: () => all[(at - 1 + all.length) % all.length],
      Home: () => all[0],
      End: () => all[all.length - 1],
    };
    if (moves[event.key]) {
      event.preventDefault();
      moves[event.key]()?.focus();
    } else if (event.key === 'Escape' || event.key === 'Tab' || isMenuKey(event)) {
      event.preventDefault();
      event.stopPropagation();
      giveBack();
      close.current();
    }
  }

  return { ref: menu, onKeyDown, onClickCapture: giveBack };
}

// A menu at a place in the window, kept inside it.
function PopupMenu({ at, label, onClose, children }) {
  const keys = useMenuKeys(onClose);
  useLayoutEffect(() => {
    const element = keys.ref.current;
    const box = element.getBoundingClientRect();
    const left = Math.max(MENU_MARGIN, Math.min(at.x, window.innerWidth - box.width - MENU_MARGIN));
    const top = Math.max(MENU_MARGIN, Math.min(at.y, window.innerHeight - box.height - MENU_MARGIN));
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
    element.querySelector('[role="menuitem"]')?.focus();
  }, [at.x, at.y]);

  return (
    <div
      {...keys}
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
    <button type="button" role="menuitem" tabIndex={-1} class={`menu-item${danger ? ' danger' : ''}`} onClick={onClick}>
      {children}
    </button>
  );
}

// `onTags` is called with "addTags" or "removeTags".
export function RowMenu({ at, toggleLabel, count, onToggle, onDelete, onTags, onClose }) {
  return (
    <PopupMenu at={at} label="Selection" onClose={onClose}>
      <MenuItem onClick={onToggle}>{toggleLabel}</MenuItem>
      <MenuItem danger onClick={onDelete}>
        Delete ({count})
      </MenuItem>
      <MenuItem onClick={() => onTags('addTags')}>Add Tags...</MenuItem>
      <MenuItem onClick={() => onTags('removeTags')}>Remove Tags...</MenuItem>
    </PopupMenu>
  );
}

export function TagMenu({ at, tag, onSetDisabled, onEnableOnly, onClose }) {
  return (
    <PopupMenu at={at} label={`Tag: ${tag}`} onClose={onClose}>
      <div class="menu-header">Tag: {tag}</div>
      <MenuItem onClick={() => onSetDisabled(true)}>Disable all</MenuItem>
      <MenuItem onClick={() => onSetDisabled(false)}>Enable all</MenuItem>
      <hr class="menu-separator" />
      <MenuItem onClick={onEnableOnly}>Enable only this tag</MenuItem>
    </PopupMenu>
  );
}

export function AllMenu({ at, onEnableAll, onClose }) {
  return (
    <PopupMenu at={at} label="All tags" onClose={onClose}>
      <MenuItem onClick={onEnableAll}>Enable all snippets</MenuItem>
    </PopupMenu>
  );
}
