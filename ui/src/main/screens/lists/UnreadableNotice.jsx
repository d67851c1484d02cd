// Said above a list whose file could not be read in this run: the list
// starts empty, and the file was kept where the native side put it
// (get_unreadable_files).
import { TriangleAlert, X } from 'lucide-preact';
import { IconButton } from '../../components/IconButton.jsx';

// unreadable: [{file, kept_as}]; file: the list's file name; noun: what the
// list holds ("snippets").
export function UnreadableNotice({ unreadable = [], file, noun, onDismiss }) {
  const entry = unreadable.find((f) => f.file === file);
  if (!entry) return null;
  return (
    <div class="unreadable-notice" role="alert" data-testid="unreadable-notice">
      <TriangleAlert size={16} aria-hidden="true" class="notice-icon" />
      <div class="notice-text">
        The {noun} file {file} could not be read, so the list starts empty.{' '}
        {entry.kept_as ? (
          <>
            The file was kept as <span class="mono kept-as">{entry.kept_as}</span>.
          </>
        ) : (
          'The file was kept in the data folder.'
        )}
      </div>
      {onDismiss && <IconButton icon={X} label="Dismiss notice" onClick={() => onDismiss(file)} />}
    </div>
  );
}
