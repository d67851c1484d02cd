// A dialog with one action: its content, and a footer with Cancel and the
// action's button. `tone` is the button's look ("primary" or "danger");
// Cancel and the close button both call `onCancel`.
import { Modal } from './controls.jsx';

export function ActionDialog({ title, action, tone = 'primary', disabled = false, onAction, onCancel, children }) {
  return (
    <Modal
      title={title}
      onClose={onCancel}
      footer={
        <>
          <button type="button" class="button secondary" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" class={`button ${tone}`} disabled={disabled} onClick={onAction}>
            {action}
          </button>
        </>
      }
    >
      {children}
    </Modal>
  );
}
