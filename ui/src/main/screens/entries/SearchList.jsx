// The search field and rows of the template, vault and password lists: one
// open row at most, no multi-selection. The rows are a list box
// (../lists/ListBox.jsx): Arrow Down in the search field goes to them, Enter
// opens the active row, and Delete asks to delete it where the list can.
import { useEffect, useRef, useState } from 'preact/hooks';
import { ListBox } from '../lists/ListBox.jsx';
import { SearchField } from './parts.jsx';

// props: name (ids and test ids), label (the rows' name), placeholder,
// search, onSearch, records, rowHeight, openId, onOpen(record), onDelete
// (record; optional), row(record) (the option's content), aside(record)
// (optional: a control beside the option, over its right end), rowClass
// (record; classes added to the row), above (shown between the field and
// the rows), empty.
export function SearchList({
  name,
  label,
  placeholder,
  search,
  onSearch,
  records,
  rowHeight,
  openId,
  onOpen,
  onDelete,
  row,
  aside,
  rowClass,
  above,
  empty,
}) {
  const [active, setActive] = useState(-1);
  const field = useRef(null);
  const control = useRef(null);
  const rowId = (index) => `row-${name}-${records[index].id}`;

  useEffect(() => {
    if (active >= records.length) setActive(records.length - 1);
  }, [records.length]);

  useEffect(() => {
    const index = records.findIndex((r) => r.id === openId);
    if (index >= 0) {
      setActive(index);
      control.current?.scrollToRow(index);
    }
  }, [openId]);

  return (
    <>
      <SearchField
        inputRef={field}
        placeholder={placeholder}
        value={search}
        onInput={onSearch}
        onKeyDown={(event) => {
          if (event.key !== 'ArrowDown') return;
          event.preventDefault();
          control.current?.focusRow(active >= 0 ? active : 0);
        }}
      />
      {above}
      <ListBox
        control={control}
        class="entry-rows"
        label={label}
        count={records.length}
        rowHeight={rowHeight}
        rowId={rowId}
        active={active}
        setActive={setActive}
        onOpen={(index) => onOpen(records[index])}
        onLeaveTop={() => field.current?.focus()}
        aria-keyshortcuts={onDelete ? 'Delete' : undefined}
        onKeyDown={(event) => {
          if (event.key !== 'Delete' || !onDelete || active < 0 || event.target !== event.currentTarget) return;
          event.preventDefault();
          onDelete(records[active]);
        }}
        empty={empty}
        renderRow={(index, isActive) => {
          const record = records[index];
          const selected = record.id === openId;
          return (
            <>
              <div
                id={rowId(index)}
                role="option"
                aria-selected={selected ? 'true' : 'false'}
                aria-posinset={index + 1}
                aria-setsize={records.length}
                class={`entry-row${selected ? ' selected' : ''}${isActive ? ' active' : ''}${rowClass?.(record) ?? ''}`}
                data-testid={`${name}-row`}
                onClick={() => {
                  setActive(index);
                  onOpen(record);
                }}
              >
                {row(record)}
              </div>
              {aside?.(record)}
            </>
          );
        }}
      />
    </>
  );
}
