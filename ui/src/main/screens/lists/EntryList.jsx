// The list screen shared by snippets, genius and power snippets: search, the
// tag bar, multi-selection, the row, tag and "All" menus, the bulk commands
// with one level of undo, and the new button. Every change is a command of
// the native side, after which the list reloads its records. The rows are a
// list box (ListBox.jsx): Arrow Down in the search field goes to the rows,
// Enter opens the active one.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { X } from 'lucide-preact';
import { invoke } from '../../../bridge.js';
import { IconButton } from '../../components/IconButton.jsx';
import { noAutofill } from '../../components/fieldHooks.js';
import * as frame from '../../lib/frame.js';
import * as selection from '../../lib/selection.js';
import { allDisabledTags, splitTags, tagCounts, toggleTag } from '../../lib/tags.js';
import { isListUndoKey } from '../../lib/undoShortcut.js';
import { ROW_READERS, allRows, carriedFilter, narrowedSearch, searchDone, searchFurther } from './entryRows.js';
import { LIST_KINDS, counted, undoDescriptions } from './listKinds.js';
import { EntryRow } from './EntryRow.jsx';
import { FIRST_ROWS, ListBox } from './ListBox.jsx';
import { UnreadableNotice } from './UnreadableNotice.jsx';
import { DeleteDialog } from '../entries/parts.jsx';
import { AllMenu, RowMenu, TagMenu, isMenuKey, menuPlaceOf } from './ListMenus.jsx';
import { TagBar } from './TagBar.jsx';
import { TagsDialog } from './TagsDialog.jsx';
import './lists.css';

const UNDO_MESSAGE_MS = 2000;
const ROW_HEIGHT = 36;
// How long the search tests records between two turns of the page, once the
// rows in view are found.
const SEARCH_SLICE_MS = 4;
const SEARCH_STEP = 500;
const noEntry = { text: '', suffix: '' };
const TAG_DIALOGS = {
  addTags: { title: 'Add Tags', action: 'Add' },
  removeTags: { title: 'Remove Tags', action: 'Remove' },
};

// The id of the record open in the editor: the snippet list's selection is an
// id, the genius and power lists' a whole record.
const openIdOf = (view, kind) => {
  const open = view.selected[kind];
  return open && typeof open === 'object' ? open.id : (open ?? null);
};

// The tag bar's counts, its tags in order and the dimmed ones, worked out
// again only when the records change.
function useTagFigures(records) {
  const counts = useMemo(() => tagCounts(records), [records]);
  const orderedTags = useMemo(() => counts.map(([tag]) => tag), [counts]);
  const dimmedTags = useMemo(() => allDisabledTags(records), [records]);
  return { counts, orderedTags, dimmedTags };
}

function toggleLabel(records, ids) {
  if (ids.length !== 1) return 'Toggle Disable';
  return records.find((r) => r.id === ids[0])?.disabled ? 'Enable' : 'Disable';
}

// props: listKey ("snippets", "genius", "power"), source (listSources.js),
// view, setView, navigate (setView's guarded form, answering whether the
// view changed), onNew, unreadable files and their dismissal, and `actions`:
// a function of the message setter that renders extra footer controls beside
// Undo (the snippet list's import).
export function EntryList({ listKey, source, view, setView, navigate, onNew, unreadable, onDismissUnreadable, actions }) {
  const config = LIST_KINDS[listKey];
  const reader = ROW_READERS[listKey];
  const { kind } = config;
  const { records, search } = source;

  const [filter, setFilter] = useState([]);
  const [picked, setPicked] = useState(selection.noSelection);
  const [menu, setMenu] = useState(null);
  const [tagEntries, setTagEntries] = useState({ addTags: noEntry, removeTags: noEntry });
  const [dialog, setDialog] = useState(null);
  const [message, setMessage] = useState(null);
  const [active, setActive] = useState(-1);
  const dragging = useRef(false);
  const messageTimer = useRef(null);
  const searchField = useRef(null);
  const rowsControl = useRef(null);
  // Whether the rows had the focus when a reload put "Loading..." in their
  // place: they take it back once they are drawn again.
  const rowsFocused = useRef(false);

  const { counts, orderedTags, dimmedTags } = useTagFigures(records);
  // The search of the last render, which the next key narrows. A render
  // finds the rows that fill the view; the rest are found between turns of
  // the page, and drawn once all are.
  const shown = useRef(null);
  shown.current = narrowedSearch(shown.current, records, reader, filter, search);
  searchFurther(shown.current, { wanted: rowsControl.current?.rowsToFill() ?? FIRST_ROWS });
  const rows = shown.current.found;
  const rowCount = rows.length;
  const allFound = searchDone(shown.current);
  const [, setSearched] = useState(0);
  // A search this render saw unfinished is carried on (or, finished since by
  // a handler that needed every row, drawn).
  useEffect(() => {
    if (allFound) return undefined;
    const pending = shown.current;
    let timer;
    const step = () => {
      if (shown.current !== pending) return;
      const end = performance.now() + SEARCH_SLICE_MS;
      let done = false;
      while (!done && performance.now() < end) done = searchFurther(pending, { limit: SEARCH_STEP });
      if (done) setSearched((n) => n + 1);
      else timer = setTimeout(step);
    };
    timer = setTimeout(step);
    return () => clearTimeout(timer);
  });
  // What the handlers and effects below read of the source and the rows, as
  // of the latest render. None of them names those directly: a closure keeps
  // the whole scope of the render it was made in, and one kept from an
  // earlier render (an effect's, a child's) would keep that render's list of
  // every record alive beside the current one.
  const latest = useRef(null);
  latest.current = { source, search: shown.current };
  const allShown = () => allRows(latest.current.search);
  const rowIds = () => allShown().map((r) => r.id);
  const openId = openIdOf(view, kind);
  const editorOpen = openId !== null || view.isNew[kind];

  // A filter tag that no record carries any more would hide every row with
  // no chip left to clear it.
  useEffect(() => setFilter((current) => carriedFilter(current, counts)), [counts]);

  // Before the next key comes in: a selection the keys widen meanwhile is
  // not cut back to the opened record afterwards.
  useLayoutEffect(() => {
    if (!openId) return;
    setPicked((current) => selection.openedFromOutside(current, openId));
    const index = allShown().findIndex((r) => r.id === openId);
    if (index >= 0) {
      setActive(index);
      rowsControl.current?.scrollToRow(index);
    }
  }, [openId]);

  useLayoutEffect(() => {
    const lost = document.activeElement === document.body || document.activeElement === null;
    const loaded = !latest.current.source.loading;
    if (loaded && rowsFocused.current && lost) rowsControl.current?.focusRow(Math.max(active, 0));
  }, [source.loading]);

  // The active row stays within the rows as the search narrows them.
  useEffect(() => {
    if (allFound && active >= rowCount) setActive(rowCount - 1);
  }, [rowCount, allFound]);

  // Answers whether the editor shows the record (the user may stay in an
  // editor with unsaved edits).
  function open(id) {
    if (id === openId) return Promise.resolve(true);
    if (kind === 'snippet') return navigate((v) => frame.select(v, kind, id));
    const record = latest.current.source.records.find((r) => r.id === id);
    return navigate((v) => frame.select(v, kind, record ?? null));
  }
  const closeEditor = () => navigate((v) => frame.closeEditor(v, kind));

  // The selection becomes `next` unless the editor cannot follow it.
  async function choose(next) {
    const before = picked;
    setPicked(next);
    const sole = selection.soleSelected(next);
    const followed = sole ? await open(sole) : !editorOpen || (await closeEditor());
    if (!followed) setPicked(before);
  }

  // A message for `ms`, or (without) until it is dismissed.
  function showMessage(text, ms) {
    clearTimeout(messageTimer.current);
    setMessage({ text, sticky: ms === undefined });
    if (ms !== undefined) messageTimer.current = setTimeout(() => setMessage(null), ms);
  }
  useEffect(() => () => clearTimeout(messageTimer.current), []);

  async function runUndo() {
    if (await latest.current.source.undo()) showMessage('Undo successful', UNDO_MESSAGE_MS);
  }

  // The bulk undo key, and the click that closes every menu.
  const undoRef = useRef(runUndo);
  undoRef.current = runUndo;
  useEffect(() => {
    const onKey = (event) => {
      if (!isListUndoKey(event)) return;
      event.preventDefault();
      undoRef.current();
    };
    const onClick = () => setMenu(null);
    window.addEventListener('keydown', onKey);
    window.addEventListener('click', onClick);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('click', onClick);
    };
  }, []);

  // Takes the undo record, sends the command for the selection and reloads.
  // A failed command keeps the undo record and any open dialog.
  async function bulk(action, extra = {}) {
    const ids = picked.selected;
    const { source } = latest.current;
    try {
      source.setUndoRecord({
        snippets: await source.recordsOf(ids),
        description: undoDescriptions[action](ids.length, config.noun),
      });
      await invoke(config.commands[action], { ids, ...extra });
    } catch (error) {
      console.error(`Failed to run ${config.commands[action]}:`, error);
      return false;
    }
    await source.reload();
    return true;
  }

  async function runTagCommand(command, args) {
    setMenu(null);
    try {
      await invoke(command, args);
      await latest.current.source.reload();
    } catch (error) {
      console.error(`Failed to run ${command}:`, error);
    }
  }

  async function deleteSelected() {
    if (!(await bulk('delete'))) return;
    setPicked(selection.noSelection);
    setView((v) => frame.closeEditor(v, kind));
    setDialog(null);
  }

  function askDelete() {
    setMenu(null);
    if (picked.selected.length > 1) setDialog('delete');
    else if (window.confirm(config.confirmOne)) deleteSelected();
  }

  async function runTagsDialog(action) {
    if (!(await bulk(action, { tags: splitTags(tagEntries[action].text) }))) return;
    setDialog(null);
    setTagEntries((all) => ({ ...all, [action]: noEntry }));
  }

  function onRowsMouseDown(event) {
    dragging.current = true;
    if (!event.target.closest('.record-row')) choose(selection.noSelection);
  }

  async function onRowEnter(id) {
    if (!dragging.current) return;
    if (openId !== null && !(await closeEditor())) {
      dragging.current = false;
      return;
    }
    setPicked((current) => selection.dragOverRow(current, id));
  }

  // The row menu for the row, at the place: a row outside the selection
  // becomes the selection first.
  async function openRowMenu(id, place) {
    const next = selection.rightClickRow(picked, id);
    if (next !== picked) {
      if (!(await open(id))) return;
      setPicked(next);
    }
    setMenu({ type: 'row', ...place });
  }

  function onRowContextMenu(event, id) {
    event.preventDefault();
    openRowMenu(id, { x: event.clientX, y: event.clientY });
  }

  const clickRow = (index, modifiers) => {
    setActive(index);
    choose(selection.clickRow(picked, rowIds(), index, modifiers));
  };

  // The rows' keys beyond the list box's own: the Menu key (Shift+F10) opens
  // the menu of the active row, Delete deletes the selection, Shift with the
  // arrows widens the selection, Ctrl with them moves without selecting and
  // Ctrl+Space takes the active row in or out.
  function onRowsKeyDown(event) {
    const rows = allShown();
    const at = active >= 0 && active < rows.length ? active : -1;
    const moveTo = (index) => rowsControl.current?.focusRow(Math.max(0, Math.min(index, rows.length - 1)));
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (isMenuKey(event)) {
      event.preventDefault();
      const row = at >= 0 && document.getElementById(`row-${listKey}-${rows[at].id}`);
      if (row) openRowMenu(rows[at].id, menuPlaceOf(row));
    } else if (event.key === 'Delete' && !event.ctrlKey && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      if (picked.selected.length > 0) askDelete();
    } else if (step && event.shiftKey && !event.ctrlKey && !event.altKey) {
      event.preventDefault();
      if (rows.length === 0) return;
      const from = at < 0 ? 0 : at;
      const to = Math.max(0, Math.min(from + step, rows.length - 1));
      const anchored = picked.anchor >= 0 ? picked : { ...picked, anchor: from };
      moveTo(to);
      choose(selection.clickRow(anchored, rowIds(), to, { shift: true }));
    } else if (step && event.ctrlKey && !event.altKey && !event.shiftKey) {
      event.preventDefault();
      moveTo((at < 0 ? -1 : at) + step);
    } else if (event.key === ' ' && event.ctrlKey && at >= 0) {
      event.preventDefault();
      choose(selection.clickRow(picked, rowIds(), at, { ctrl: true }));
    }
  }

  const n = picked.selected.length;
  const undoButton = source.undoRecord && (
    <button type="button" class="button secondary" title={source.undoRecord.description} onClick={runUndo}>
      Undo
    </button>
  );

  return (
    <div class={`record-list accent-${config.accent}`} data-testid={`list-${listKey}`}>
      <UnreadableNotice unreadable={unreadable} file={config.file} noun={config.noun} onDismiss={onDismissUnreadable} />
      <input
        ref={searchField}
        type="search"
        class="list-search"
        aria-label={config.search}
        placeholder={config.search}
        {...noAutofill}
        value={search}
        onInput={(event) => latest.current.source.setSearch(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key !== 'ArrowDown') return;
          event.preventDefault();
          rowsControl.current?.focusRow(active >= 0 ? active : 0);
        }}
      />
      {counts.length > 0 && (
        <TagBar
          counts={counts}
          filter={filter}
          dimmed={dimmedTags}
          onToggle={(tag) => setFilter((f) => toggleTag(f, tag))}
          onClear={() => setFilter([])}
          onTagMenu={(place, tag) => setMenu({ type: 'tag', tag, ...place })}
          onAllMenu={(place) => setMenu({ type: 'all', ...place })}
        />
      )}
      {source.loading ? (
        <div class="list-empty">Loading...</div>
      ) : (
        <ListBox
          control={rowsControl}
          class="record-rows"
          label={config.rowsLabel}
          multiselectable
          count={rows.length}
          rowHeight={ROW_HEIGHT}
          rowId={(index) => `row-${listKey}-${latest.current.search.found[index].id}`}
          active={active}
          setActive={setActive}
          onOpen={(index) => clickRow(index, {})}
          onKeyDown={onRowsKeyDown}
          onLeaveTop={() => searchField.current?.focus()}
          empty={<div class="list-empty">{config.empty(search, records.length)}</div>}
          onFocus={() => (rowsFocused.current = true)}
          onBlur={(event) => {
            // A box taken away loses the focus to nothing: that is the reload.
            if (event.relatedTarget) rowsFocused.current = false;
          }}
          onMouseDown={onRowsMouseDown}
          onMouseUp={() => (dragging.current = false)}
          onMouseLeave={() => (dragging.current = false)}
          renderRow={(index, isActive) => {
            const { source, search } = latest.current;
            const record = search.found[index];
            const whole = source.whole?.get(record.id);
            const wanted = source.whole && !whole && reader.needsWhole(record);
            return (
              <EntryRow
                id={`row-${listKey}-${record.id}`}
                record={record}
                whole={whole}
                onWanted={wanted ? source.loadWhole : undefined}
                reader={reader}
                active={isActive}
                selected={picked.selected.includes(record.id)}
                position={[index + 1, searchDone(search) ? search.found.length : -1]}
                onClick={(event) => clickRow(index, { ctrl: event.ctrlKey || event.metaKey, shift: event.shiftKey })}
                onEnter={() => onRowEnter(record.id)}
                onContextMenu={(event) => onRowContextMenu(event, record.id)}
              />
            );
          }}
        />
      )}
      <div class="list-footer">
        <button
          type="button"
          class="button primary new-entry"
          data-new-entry
          onClick={async () => {
            if (await onNew()) setPicked(selection.noSelection);
          }}
        >
          {config.newLabel}
        </button>
        <div class="list-actions">
          {actions?.(showMessage)}
          {undoButton}
        </div>
      </div>
      <div class="list-message-area" role="status">
        {message && (
          <div class="list-message">
            <span class="grow">{message.text}</span>
            {message.sticky && (
              <IconButton icon={X} label="Dismiss message" class="small" onClick={() => setMessage(null)} />
            )}
          </div>
        )}
      </div>

      {menu?.type === 'row' && n > 0 && (
        <RowMenu
          at={menu}
          toggleLabel={toggleLabel(records, picked.selected)}
          count={n}
          onToggle={() => {
            setMenu(null);
            bulk('toggle');
          }}
          onDelete={askDelete}
          onTags={(action) => {
            setMenu(null);
            setDialog(action);
          }}
          onClose={() => setMenu(null)}
        />
      )}
      {menu?.type === 'tag' && (
        <TagMenu
          at={menu}
          tag={menu.tag}
          onSetDisabled={(disabled) => runTagCommand(config.commands.disableByTag, { tag: menu.tag, disabled })}
          onEnableOnly={() => runTagCommand(config.commands.enableOnly, { tag: menu.tag })}
          onClose={() => setMenu(null)}
        />
      )}
      {menu?.type === 'all' && (
        <AllMenu
          at={menu}
          onEnableAll={() => runTagCommand(config.commands.enableAll, {})}
          onClose={() => setMenu(null)}
        />
      )}

      {dialog === 'delete' && (
        <DeleteDialog
          title={config.deleteTitle}
          text={`Are you sure you want to delete ${counted(n, config.noun)}?`}
          onCancel={() => setDialog(null)}
          onDelete={deleteSelected}
        />
      )}
      {TAG_DIALOGS[dialog] && (
        <TagsDialog
          {...TAG_DIALOGS[dialog]}
          entry={tagEntries[dialog]}
          setEntry={(entry) => setTagEntries((all) => ({ ...all, [dialog]: entry }))}
          tags={orderedTags}
          onRun={() => runTagsDialog(dialog)}
          onCancel={() => setDialog(null)}
        />
      )}
    </div>
  );
}
