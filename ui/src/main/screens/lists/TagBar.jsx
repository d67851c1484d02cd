// The tag bar: "All", then one chip per tag with its count, most carried
// first. It is clipped to one row; a toggle expands it when it holds more.
// A chip's menu opens on a right-click or the Menu key (Shift+F10); the
// handlers get the menu's place {x, y}.
import { ChevronUp, Ellipsis } from 'lucide-preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { IconButton } from '../../components/IconButton.jsx';
import { isMenuKey, menuPlaceOf } from './ListMenus.jsx';

const ONE_ROW_PX = 30;

export function TagBar({ counts, filter, dimmed, onToggle, onClear, onTagMenu, onAllMenu }) {
  const [expanded, setExpanded] = useState(false);
  const [overflowing, setOverflowing] = useState(false);
  const content = useRef(null);

  useLayoutEffect(() => {
    const measure = () => setOverflowing((content.current?.scrollHeight ?? 0) > ONE_ROW_PX);
    measure();
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [counts]);

  const menuOn = (handler) => ({
    onContextMenu: (event) => {
      event.preventDefault();
      event.stopPropagation();
      handler({ x: event.clientX, y: event.clientY });
    },
    onKeyDown: (event) => {
      if (!isMenuKey(event)) return;
      event.preventDefault();
      handler(menuPlaceOf(event.currentTarget));
    },
  });

  return (
    <div class={`filter-tags${expanded ? ' expanded' : ''}`} data-testid="filter-tags">
      <div class="filter-tags-content" ref={content}>
        <button
          type="button"
          class={`filter-chip${filter.length === 0 ? ' active' : ''}`}
          onClick={onClear}
          {...menuOn(onAllMenu)}
        >
          All
        </button>
        <span class="filter-separator" />
        {counts.map(([tag, count]) => (
          <button
            type="button"
            class={`filter-chip${filter.includes(tag) ? ' active' : ''}${dimmed.has(tag) ? ' dimmed' : ''}`}
            data-tag={tag}
            aria-pressed={filter.includes(tag) ? 'true' : 'false'}
            onClick={() => onToggle(tag)}
            {...menuOn((place) => onTagMenu(place, tag))}
          >
            {tag} <span class="filter-count">{count}</span>
          </button>
        ))}
      </div>
      {overflowing && (
        <IconButton
          icon={expanded ? ChevronUp : Ellipsis}
          class="filter-tags-toggle"
          label={expanded ? 'Collapse tags' : 'Show all tags'}
          aria-expanded={expanded ? 'true' : 'false'}
          onClick={() => setExpanded(!expanded)}
        />
      )}
    </div>
  );
}
