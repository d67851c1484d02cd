// A list box of rows of one height that draws only the rows in view (and a
// few around them), so a list of ten thousand entries opens as fast as one
// of ten. It is one stop of the Tab order and follows the list-box pattern:
// the arrow keys, Home, End, Page Up and Page Down move the active row
// (aria-activedescendant), Enter or Space opens it, and Arrow Up on the first
// row goes back to the search field (`onLeaveTop`).
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

const OVERSCAN = 6;
// Rows drawn before the list box has measured itself.
export const FIRST_ROWS = 30;

// The first and last index (both included) of the rows to draw.
export function rowsInView({ count, rowHeight, scrollTop, height }) {
  if (count === 0) return [0, -1];
  if (height <= 0) return [0, Math.min(count, FIRST_ROWS) - 1];
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - OVERSCAN);
  const last = Math.min(count - 1, Math.ceil((scrollTop + height) / rowHeight) + OVERSCAN);
  return [first, last];
}

// The scroll position that brings row `index` into view from `scrollTop`.
export function scrollToShow({ index, rowHeight, scrollTop, height }) {
  const top = index * rowHeight;
  if (top < scrollTop) return top;
  if (top + rowHeight > scrollTop + height) return top + rowHeight - height;
  return scrollTop;
}

// props: count, rowHeight (pixels, gap included), rowId(index) (the option's
// element id), renderRow(index, active) (the option, with that id, placed by
// the list box), label, multiselectable, active (the active index, -1 for
// none) and setActive, onOpen(index, event), onLeaveTop, empty (what shows
// with no rows), class, onKeyDown (keys of the caller's, before the list
// box's own), onFocus (after the list box's own), and any other handlers
// for the rows area. `control`, a
// ref, is given focusRow(index), scrollToRow(index) and rowsToFill().
export function ListBox({
  control,
  count,
  rowHeight,
  rowId,
  renderRow,
  label,
  multiselectable = false,
  active,
  setActive,
  onOpen,
  onLeaveTop,
  empty,
  class: extra = '',
  onKeyDown: moreKeys,
  onFocus: moreFocus,
  ...handlers
}) {
  const box = useRef(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(0);

  const none = count === 0;
  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return undefined;
    const measure = () => setHeight(element.clientHeight);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [none]);

  // The rows drawn follow the box's own scroll position whenever the items
  // change: a box made again (after a search with no rows) starts at the top,
  // and a shorter list pulls a scrolled box back, neither with a scroll event
  // to tell. Drawn from a stale position, the rows would lie out of view.
  useLayoutEffect(() => {
    const element = box.current;
    setScrollTop(element ? element.scrollTop : 0);
  }, [count]);

  function show(index) {
    const element = box.current;
    const to = scrollToShow({ index, rowHeight, scrollTop: element.scrollTop, height: element.clientHeight });
    if (to !== element.scrollTop) {
      element.scrollTop = to;
      setScrollTop(to);
    }
  }

  function move(index) {
    if (count === 0) return;
    const row = Math.max(0, Math.min(index, count - 1));
    setActive(row);
    show(row);
  }
  if (control) {
    control.current = {
      focusRow(index) {
        if (none) return;
        move(index);
        box.current.focus();
      },
      scrollToRow: (index) => index >= 0 && index < count && show(index),
      // How many rows, from the first, fill the box down to the bottom of
      // its view and the few drawn below it, as last measured (the box is not
      // read: that would lay the page out again).
      rowsToFill: () => rowsInView({ count: Infinity, rowHeight, scrollTop, height })[1] + 1,
    };
  }

  function onKeyDown(event) {
    moreKeys?.(event);
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    const page = Math.max(1, Math.floor(box.current.clientHeight / rowHeight) - 1);
    const at = active < 0 ? -1 : Math.min(active, count - 1);
    const keys = {
      ArrowDown: () => move(at + 1),
      ArrowUp: () => (at <= 0 && onLeaveTop ? onLeaveTop() : move(at - 1)),
      Home: () => move(0),
      End: () => move(count - 1),
      PageDown: () => move(at + page),
      PageUp: () => move(Math.max(0, at - page)),
      Enter: () => at >= 0 && onOpen(at, event),
      ' ': () => at >= 0 && onOpen(at, event),
    };
    const key = keys[event.key];
    if (!key || event.target !== box.current) return;
    event.preventDefault();
    key();
  }

  // With no rows there is no list box: the place shows `empty`, and takes the
  // rows area's handlers.
  if (none) {
    return (
      <div class={`listbox listbox-empty ${extra}`} {...handlers}>
        {empty}
      </div>
    );
  }
  const [first, last] = rowsInView({ count, rowHeight, scrollTop, height });
  // The active row is drawn wherever it is, as the list box names it.
  const drawn = [];
  if (active >= 0 && active < count && active < first) drawn.push(active);
  for (let index = first; index <= last; index += 1) drawn.push(index);
  if (active >= 0 && active < count && active > last) drawn.push(active);
  const rows = drawn.map((index) => (
    <div class="listbox-slot" key={rowId(index)} style={{ top: `${index * rowHeight}px`, height: `${rowHeight}px` }}>
      {renderRow(index, index === active)}
    </div>
  ));
  const activeId = active >= 0 && active < count ? rowId(active) : undefined;

  return (
    <div
      ref={box}
      class={`listbox ${extra}`}
      role="listbox"
      aria-label={label}
      aria-multiselectable={multiselectable ? 'true' : undefined}
      aria-activedescendant={activeId}
      tabIndex={0}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        if (event.target === box.current && active < 0 && count > 0) setActive(0);
        moreFocus?.(event);
      }}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
      {...handlers}
    >
      <div class="listbox-rows" style={{ height: `${count * rowHeight}px` }}>
        {rows}
      </div>
    </div>
  );
}
