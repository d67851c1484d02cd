import { useEffect, useMemo, useState } from 'preact/hooks';
import { getCurrentWindow, invoke, listen } from '../bridge.js';
import { NoEntryIcon, outline as iconOutline } from '../icons.jsx';
import {
  addPageToTemplates,
  addTextToSnippet,
  addToIgnoredWindows,
  targetFromPayload,
} from './actions.js';
import './context-menu.css';

const outline = iconOutline(16);

const PlusIcon = () => (
  <svg {...outline}>
    <path d="M12 5v14M5 12h14" />
  </svg>
);
const DocumentIcon = () => (
  <svg {...outline}>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5M9 13h6M9 17h6" />
  </svg>
);
const BoltIcon = () => (
  <svg {...outline}>
    <path d="M13 2 4 14h7l-1 8 9-12h-7z" />
  </svg>
);

function Item({ icon, color, label, onClick, disabled = false }) {
  return (
    <button
      type="button"
      class="menu-item"
      disabled={disabled}
      onClick={disabled ? undefined : onClick}
    >
      <span class="menu-icon" style={{ color }}>
        {icon}
      </span>
      <span>{label}</span>
    </button>
  );
}

export function ContextMenu() {
  const [target, setTarget] = useState({ window_title: '', window_class: '' });
  const deps = useMemo(
    () => ({
      invoke,
      hide: () => getCurrentWindow().hide(),
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      log: console,
    }),
    [],
  );

  useEffect(() => {
    const stops = [
      listen('show-context-menu', (event) => {
        console.log('[ContextMenu] Received show-context-menu event:', event.payload);
        setTarget(targetFromPayload(event.payload));
      }),
      listen('hide-context-menu', () => deps.hide()),
    ];
    // The Escape is taken: a key the page leaves unhandled goes back to the
    // window, which is hidden by then and drops it, and the view then hands
    // the next key it gets (the first one after the next show) to the window
    // instead of the page.
    const onKey = (event) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      deps.hide();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      for (const stop of stops) stop.then((unlisten) => unlisten());
    };
  }, [deps]);

  return (
    <div class="menu-panel select-none">
      <Item
        icon={<PlusIcon />}
        color="#60a5fa"
        label="Add text to snippet"
        onClick={() => addTextToSnippet(deps)}
      />
      <div class="menu-separator" />
      <Item
        icon={<DocumentIcon />}
        color="#2dd4bf"
        label="Add page to Templates"
        onClick={() => addPageToTemplates(deps)}
      />
      <div class="menu-separator" />
      <Item icon={<BoltIcon />} color="#64748b" label="Add to RaravIvirir apps" disabled />
      <div class="menu-separator" />
      <Item
        icon={<NoEntryIcon />}
        color="#fb923c"
        label="Add to ignore windows"
        onClick={() => addToIgnoredWindows(deps, target)}
      />
    </div>
  );
}
