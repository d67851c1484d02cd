import { FileText, Lock, Zap } from 'lucide-preact';
import { useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import { emit, getCurrentWindow, getWindow, invoke, listen } from '../bridge.js';
import { useControllerState } from '../controller-state.js';
import { PopupRowMenu } from './PopupRowMenu.jsx';
import { FOOTER_HINTS, createPopup } from './popup-controller.js';
import { displayName, rowAccent, secondLine } from './rows.js';
import './popup.css';

// The mark before the name, by the row's accent (none for a plain snippet).
const MARKS = { genius: Zap, vault: Lock, template: FileText };

function popupDeps() {
  const own = getCurrentWindow();
  const main = getWindow('main');
  const builder = getWindow('genius-builder');
  return {
    invoke,
    emit,
    showSelf: () => own.show(),
    hideSelf: () => own.hide(),
    sizeSelf: (width, height) => own.setSize(width, height),
    builderShown: () => builder.isVisible(),
    openMain: async () => {
      await main.show();
      await main.setFocus();
    },
    log: console,
  };
}

function Row({ match, highlighted, onPick, onMenu }) {
  const accent = rowAccent(match);
  const Mark = MARKS[accent];
  return (
    <div
      class={`row accent-${accent}${highlighted ? ' highlighted' : ''}`}
      data-id={match.id}
      onClick={onPick}
      onContextMenu={onMenu}
    >
      <div class="row-first">
        {Mark && <Mark size={12} class={`mark mark-${accent}`} aria-hidden="true" />}
        <span class="row-name">{displayName(match)}</span>
        <code class={`badge badge-${accent}`}>{match.abbreviation}</code>
      </div>
      <div class="row-second">{secondLine(match)}</div>
    </div>
  );
}

export function SuggestionPopup() {
  const popup = useMemo(() => createPopup(popupDeps()), []);
  const { matches, input, selected, menu, deleting } = useControllerState(popup);
  const list = useRef(null);
  const panel = useRef(null);
  const rowMenu = useRef(null);

  // The window fits the panel (and the row menu, while it is open), so that it
  // hides no more of the application under it than it shows.
  useLayoutEffect(() => {
    if (!panel.current) return;
    const bottoms = [panel.current, rowMenu.current].filter(Boolean).map((element) => element.getBoundingClientRect().bottom);
    popup.fitHeight(Math.max(...bottoms), document.documentElement.clientWidth, window.devicePixelRatio || 1);
  }, [popup, matches, menu]);

  useEffect(() => {
    console.log('[Popup] Setting up event listeners...');
    const stops = [
      listen('show-Flowfill', (event) => popup.show(event.payload)),
      listen('hide-Flowfill', () => popup.hide()),
      listen('select-next', () => popup.selectNext()),
      listen('select-previous', () => popup.selectPrevious()),
      listen('confirm-selection', () => popup.confirm()),
    ];
    const closeMenu = () => popup.closeMenu();
    window.addEventListener('mousedown', closeMenu);
    return () => {
      window.removeEventListener('mousedown', closeMenu);
      for (const stop of stops) stop.then((unlisten) => unlisten());
    };
  }, [popup]);

  // The highlighted row stays in sight when the highlight moves past the
  // list's edge.
  useLayoutEffect(() => {
    list.current?.querySelector('.row.highlighted')?.scrollIntoView({ block: 'nearest' });
  }, [selected, matches]);

  if (matches.length === 0) {
    return (
      <div class="popup-loading">
        <span>Loading...</span>
      </div>
    );
  }

  const openMenu = (index) => (event) => {
    event.preventDefault();
    event.stopPropagation();
    popup.openMenu(index, event.pageX, event.pageY, document.documentElement.clientWidth, document.documentElement.clientHeight);
  };

  return (
    <div class="popup-panel select-none" ref={panel}>
      <div class="popup-header">
        Matching: <code class="popup-input">{input}</code>
      </div>
      <div class="popup-list" ref={list}>
        {matches.map((match, index) => (
          <Row
            key={`${match.id}-${index}`}
            match={match}
            highlighted={index === selected}
            onPick={() => popup.pick(index)}
            onMenu={openMenu(index)}
          />
        ))}
      </div>
      <div class="popup-footer">
        {FOOTER_HINTS.map((hint) => (
          <span key={hint}>{hint}</span>
        ))}
      </div>
      {menu && (
        <PopupRowMenu
          menuRef={rowMenu}
          menu={menu}
          deleting={deleting}
          onDisable={() => popup.disable()}
          onEdit={() => popup.edit()}
          onDelete={() => popup.remove()}
        />
      )}
    </div>
  );
}
