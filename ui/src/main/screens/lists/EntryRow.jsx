// One row of an entry list: icon, abbreviation badge or shortcut, title or
// summary line, and the first tag with the number of the others.

export function EntryRow({ record, reader, selected, onClick, onEnter, onContextMenu }) {
  const tags = record.tags ?? [];
  const shortcut = reader.shortcut?.(record);
  return (
    <div
      class={`record-row${selected ? ' selected' : ''}${record.disabled ? ' disabled' : ''}`}
      role="option"
      aria-selected={selected ? 'true' : 'false'}
      data-id={record.id}
      title={reader.tooltip?.(record) || undefined}
      onClick={onClick}
      onMouseEnter={onEnter}
      onContextMenu={onContextMenu}
    >
      {reader.icon && <span class="row-icon">{reader.icon}</span>}
      {shortcut ? (
        <span class="row-shortcut">⌨ {shortcut}</span>
      ) : (
        <span class="abbr-badge">{reader.badge(record)}</span>
      )}
      <span class="row-line one-line">{reader.line(record)}</span>
      {tags.length > 0 && (
        <span class="row-tags" title={tags.length > 1 ? tags.slice(1).join(', ') : undefined}>
          {tags[0]}
          {tags.length > 1 && ` +${tags.length - 1}`}
        </span>
      )}
    </div>
  );
}
