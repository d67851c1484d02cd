// The builder of the genius and power editors: the buttons that add an entry
// above the preview, and the panel that edits the selected entry.
import { ArrowLeft, ArrowRight, X } from 'lucide-preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { IconButton } from '../../components/IconButton.jsx';

// adders: [label, onClick] pairs, one button each; `children` is the preview
// and the panel.
export function Builder({ title, adders, hint, children }) {
  return (
    <div class="field">
      <span>{title}</span>
      <div class="builder">
        <div class="builder-buttons">
          {adders.map(([label, onAdd]) => (
            <button type="button" class="button" key={label} onClick={onAdd}>
              {label}
            </button>
          ))}
        </div>
        <span class="hint">{hint}</span>
        {children}
      </div>
    </div>
  );
}

// The panel of the selected entry of `list` (useSelectedList): its heading
// with the buttons that move the entry left or right and remove it, then
// `children`, the entry's fields. A move that takes the entry to an end
// disables the button that moved it: the focus goes to the other one.
export function SelectedPanel({ heading, removeTitle, list, children }) {
  const { index, move } = list;
  const buttons = { [-1]: useRef(null), 1: useRef(null) };
  const moved = useRef(0);
  useLayoutEffect(() => {
    const step = moved.current;
    moved.current = 0;
    if (!step) return;
    const same = buttons[step].current;
    (same && !same.disabled ? same : buttons[-step].current)?.focus();
  }, [index]);
  const moveBy = (step) => {
    moved.current = step;
    move(step);
  };
  return (
    <div class="block-panel">
      <div class="panel-header">
        <h3>{heading}</h3>
        <IconButton buttonRef={buttons[-1]} icon={ArrowLeft} label="Move Left" disabled={index === 0} onClick={() => moveBy(-1)} />
        <IconButton
          buttonRef={buttons[1]}
          icon={ArrowRight}
          label="Move Right"
          disabled={index === list.items.length - 1}
          onClick={() => moveBy(1)}
        />
        <IconButton icon={X} label={removeTitle} onClick={list.remove} />
      </div>
      {children}
    </div>
  );
}
