// Tells the content a field hands back to its editor after the editor's own
// edits from content that comes from outside (another record, a saved reply).
// Keys typed faster than the page renders make the field hand back an older
// edit while the editor already holds a newer one; putting that older edit
// into the editor would undo the keys typed since.
export function createEditorEcho() {
  // What the editor reported since the field last caught up with it.
  const reported = new Set();
  return {
    // The editor reports an edit.
    reported(html) {
      reported.add(html);
    },
    // Whether `content` must be put into the editor, which holds `current`.
    needsSet(content, current) {
      if (content === current) {
        reported.clear();
        return false;
      }
      if (reported.has(content)) return false;
      reported.clear();
      return true;
    },
  };
}
