// The builder of the genius and power editors: the buttons that add an entry
// above the preview, and the panel that edits the selected entry.
import { ArrowLeft, ArrowRight, X } from 'lucide-preact';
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
// `children`, the entry's fields.
export function SelectedPanel({ heading, removeTitle, list, children }) {
  const { index, move } = list;
  return (
    <div class="block-panel">
      <div class="panel-header">
        <h3>{heading}</h3>
        <IconButton icon={ArrowLeft} label="Move Left" disabled={index === 0} onClick={() => move(-1)} />
        <IconButton icon={ArrowRight} label="Move Right" disabled={index === list.items.length - 1} onClick={() => move(1)} />
        <IconButton icon={X} label={removeTitle} onClick={list.remove} />
      </div>
      {children}
    </div>
  );
}
