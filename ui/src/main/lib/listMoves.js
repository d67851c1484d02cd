// Reordering the entries of an editor's list (blocks, steps, actions), each
// entry named by its `id` where a move needs one.

// The list with the dragged entry taken out and put in at the index the
// target had before: dragged forward it lands after the target, backward
// before it.
export function moveOnto(list, draggedId, targetId) {
  const from = list.findIndex((entry) => entry.id === draggedId);
  const to = list.findIndex((entry) => entry.id === targetId);
  if (from < 0 || to < 0 || from === to) return list;
  const next = list.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

// The list with the entries at i and j swapped (unchanged when j is outside).
export function swap(list, i, j) {
  if (j < 0 || j >= list.length || i < 0 || i >= list.length) return list;
  const next = list.slice();
  [next[i], next[j]] = [next[j], next[i]];
  return next;
}
