// Multi-selection of list rows: a plain click, Ctrl (or Meta) and Shift
// clicks, a right-click, dragging over rows, and a record opened from
// outside. The state is {selected: ids in the order taken, anchor: the index
// of the last plainly or Ctrl-clicked row, -1 when none}; `rows` are the ids
// of the shown rows in shown order.

export const noSelection = Object.freeze({ selected: [], anchor: -1 });

const union = (ids, more) => [...ids, ...more.filter((id) => !ids.includes(id))];

export function clickRow(state, rows, index, { ctrl = false, shift = false } = {}) {
  const id = rows[index];
  if (shift && state.anchor >= 0 && rows.length > 0) {
    const anchor = Math.min(state.anchor, rows.length - 1);
    const range = rows.slice(Math.min(anchor, index), Math.max(anchor, index) + 1);
    return { selected: ctrl ? union(state.selected, range) : range, anchor: state.anchor };
  }
  if (ctrl) {
    const selected = state.selected.includes(id)
      ? state.selected.filter((other) => other !== id)
      : [...state.selected, id];
    return { selected, anchor: index };
  }
  return { selected: [id], anchor: index };
}

// A right-click keeps a selection that holds the row; else the row alone.
export function rightClickRow(state, id) {
  return state.selected.includes(id) ? state : { ...state, selected: [id] };
}

export function dragOverRow(state, id) {
  return state.selected.includes(id) ? state : { ...state, selected: [...state.selected, id] };
}

// The frame opened a record: it becomes the selection unless it already is.
export function openedFromOutside(state, id) {
  return state.selected.length === 1 && state.selected[0] === id ? state : { ...state, selected: [id] };
}

// The record to show in the editor for a selection: its one id, or null.
export const soleSelected = (state) => (state.selected.length === 1 ? state.selected[0] : null);
