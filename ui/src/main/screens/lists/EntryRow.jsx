// One row of an entry list: icon, abbreviation badge or shortcut, title or
// summary line, and the first tag with the number of the others. It is an
// option of the list's list box; `position` is [its place from 1, the
// number of rows]; `whole` is the whole record where the list holds less,
// and `onWanted([id])` asks for it once the row is drawn without it.
import { Keyboard } from 'lucide-preact';
import { useEffect } from 'preact/hooks';

export function EntryRow({
  id,
  record,
  whole,
  onWanted,
  reader,
  selected,
  active,
  position,
  onClick,
  onEnter,
  onContextMenu,
}) {
  useEffect(() => {
    onWanted?.([record.id]);
  }, [record.id, onWanted]);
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
      <span class="row-line one-line">{reader.line(record, whole)}</span>
      {tags.length > 0 && (
        <span class="row-tags" title={tags.length > 1 ? tags.slice(1).join(', ') : undefined}>
          {tags[0]}
          {tags.length > 1 && ` +${tags.length - 1}`}
        </span>
      )}
    </div>
  );
}
