// The Add Tags and Remove Tags dialogs: a comma-separated tag text with
// completion from the list's tags.
import { ActionDialog } from '../../components/ActionDialog.jsx';
import { commaTagCompletion } from '../../lib/tags.js';
import { CompletionInput } from './CompletionInput.jsx';

// `entry` is {text, suffix}, kept by the list so that Cancel keeps the text.
export function TagsDialog({ title, action, entry, setEntry, tags, onRun, onCancel }) {
  return (
    <ActionDialog title={title} action={action} onAction={onRun} onCancel={onCancel}>
      <CompletionInput
        label="Tags"
        value={entry.text}
        suffix={entry.suffix}
        hint="(tab)"
        placeholder="tag1, tag2"
        autoFocus
        onInput={(text) => setEntry({ text, suffix: commaTagCompletion(text, tags) })}
        onComplete={(text) => setEntry({ text, suffix: '' })}
        onEnter={onRun}
      />
    </ActionDialog>
  );
}
