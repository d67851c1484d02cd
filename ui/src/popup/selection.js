// The highlighted row of the popup: moves clamp at both ends, and the index
// stays inside the rows when rows go away.

export function nextIndex(index, count) {
  return count === 0 ? index : Math.min(index + 1, count - 1);
}

export function previousIndex(index, count) {
  return count === 0 ? index : Math.max(index - 1, 0);
}

export function clampIndex(index, count) {
  return Math.max(0, Math.min(index, count - 1));
}

// The rows without the match's id, and the highlight kept on an existing row.
export function withoutRow(matches, selected, id) {
  const rows = matches.filter((match) => match.id !== id);
  return { matches: rows, selected: clampIndex(selected, rows.length) };
}

// The row menu's top-left corner: at the pointer, moved in so the menu fits
// the page.
export const MENU_WIDTH = 150;
export const MENU_HEIGHT = 120;

export function menuPosition(x, y, pageWidth, pageHeight) {
  return {
    left: Math.max(0, Math.min(x, pageWidth - MENU_WIDTH)),
    top: Math.max(0, Math.min(y, pageHeight - MENU_HEIGHT)),
  };
}
