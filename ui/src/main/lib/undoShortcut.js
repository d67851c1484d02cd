// The list's bulk undo key: Ctrl+Z or Meta+Z, outside the places where the
// key undoes typing (text fields, selects and editable content).

export function isTypingTarget(target) {
  if (!target || target.nodeType !== 1) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || Boolean(target.isContentEditable);
}

export const isListUndoKey = (event) =>
  (event.ctrlKey || event.metaKey) && event.key === 'z' && !isTypingTarget(event.target);
