// One row of an entry list: icon, abbreviation badge or shortcut, title or
// summary line, and the first tag with the number of the others. It is an
// option of the list's list box; `position` is [its place from 1, the
// number of rows].
import { Keyboard } from 'lucide-preact';

export function EntryRow({ id, record, reader, selected, active, position, onClick, onEnter, onContextMenu }) {
  const tags = record.tags ?? [];
  const shortcut = reader.shortcut?.(record);
  const Icon = reader.icon;
  return (
    <div
      id={id}
      class={`record-row${selected ? ' selected' : ''}${active ? ' active' : ''}${record.disabled ? ' disabled' : ''}`}
      role="option"
      aria-selected={selected ? 'true' : 'false'}
      aria-posinset={position[0]}
      aria-setsize={position[1]}
      data-id={record.id}
      title={reader.tooltip?.(record) || undefined}
      onClick={onClick}
      onMouseEnter={onEnter}
      onContextMenu={onContextMenu}
    >
      {Icon && (
        <span class="row-icon">
          <Icon />
        </span>
      )}
      {shortcut ? (
        <span class="row-shortcut">
          <Keyboard size={14} aria-label="Shortcut" /> {shortcut}
        </span>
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
