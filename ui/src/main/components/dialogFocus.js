// The keyboard of an in-page dialog: it takes the focus when it opens (the
// element marked data-autofocus, else its first control but its close
// button, marked data-dialog-close, else itself), Tab
// and Shift+Tab go round its controls without leaving it, Escape closes it,
// and the focus goes back where it was once it closes. A dialog opened from
// inside another handles its own keys; the outer one waits until it closes.
import { useLayoutEffect, useRef } from 'preact/hooks';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
  '[contenteditable="true"]',
].join(',');

export function focusables(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((element) => element.getClientRects().length > 0);
}

// The controls of the dialog itself, not those of a dialog inside it.
const ownFocusables = (dialog) =>
  focusables(dialog).filter((element) => element.closest('[role="dialog"], [role="alertdialog"]') === dialog);

export function useDialogFocus(onClose) {
  const dialog = useRef(null);
  const close = useRef(onClose);
  close.current = onClose;
  // Taken while the dialog first renders: its fields may take the focus
  // before its own effect runs.
  const opener = useRef(undefined);
  if (opener.current === undefined) opener.current = document.activeElement;

  useLayoutEffect(() => {
    const root = dialog.current;
    const before = opener.current;
    const controls = ownFocusables(root);
    const first =
      root.querySelector('[data-autofocus]') ??
      controls.find((element) => !element.hasAttribute('data-dialog-close')) ??
      controls[0] ??
      root;
    first.focus();

    const onKeyDown = (event) => {
      if (event.defaultPrevented) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close.current();
      } else if (event.key === 'Tab') {
        const controls = ownFocusables(root);
        event.stopPropagation();
        if (controls.length === 0) {
          event.preventDefault();
          return;
        }
        const at = controls.indexOf(document.activeElement);
        const last = controls.length - 1;
        if (event.shiftKey && at <= 0) {
          event.preventDefault();
          controls[last].focus();
        } else if (!event.shiftKey && (at === -1 || at === last)) {
          event.preventDefault();
          controls[0].focus();
        }
      }
    };
    // A click on the backdrop or the page behind leaves the focus inside.
    const onFocusIn = (event) => {
      const topmost = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].at(-1);
      if (topmost === root && !root.contains(event.target)) (ownFocusables(root)[0] ?? root).focus();
    };
    root.addEventListener('keydown', onKeyDown);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      root.removeEventListener('keydown', onKeyDown);
      document.removeEventListener('focusin', onFocusIn);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, []);

  return dialog;
}
