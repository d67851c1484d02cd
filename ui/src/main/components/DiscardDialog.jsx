// Asked before the frame shows something else in place of an editor that
// holds unsaved edits, or before the program restarts: save them, discard
// them, or stay in the editor (Escape stays too). `reason`, when given, says
// what waits for the answer.
import { Modal } from './controls.jsx';

export function DiscardDialog({ noun, canSave, onSave, onDiscard, onStay, reason }) {
  return (
    <Modal
      title="Unsaved Changes"
      testId="discard-dialog"
      onClose={onStay}
      footer={
        <>
          <button type="button" class="button secondary" onClick={onStay}>
            Stay
          </button>
          <button type="button" class="button danger" onClick={onDiscard}>
            Discard
          </button>
          <button type="button" class="button primary" disabled={!canSave} data-autofocus={canSave || undefined} onClick={onSave}>
            Save
          </button>
        </>
      }
    >
      {reason && <p>{reason}</p>}
      <p>This {noun} has changes that are not saved.</p>
      {!canSave && <p class="hint">It cannot be saved as it is: stay to complete it, or discard the changes.</p>}
    </Modal>
  );
}
