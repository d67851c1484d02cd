// A list of entries with ids, edited through the one that is selected: the
// blocks and steps of the builders. `onEdit` runs after each change made
// through `edit`, `add`, `change`, `move` or `remove`; `load` replaces the
// list without it and selects the first entry.
import { useState } from 'preact/hooks';
import { swap } from '../../lib/listMoves.js';

export function useSelectedList(onEdit = () => {}) {
  const [items, setItems] = useState([]);
  const [selectedId, setSelectedId] = useState(null);
  const index = items.findIndex((item) => item.id === selectedId);
  const edit = (next) => {
    setItems(next);
    onEdit();
  };
  return {
    items,
    selectedId,
    index,
    selected: items[index],
    select: setSelectedId,
    load: (list) => {
      setItems(list);
      setSelectedId(list[0]?.id ?? null);
    },
    edit,
    add: (item) => {
      edit([...items, item]);
      setSelectedId(item.id);
    },
    // Puts `item` in place of the entry with its id.
    change: (item) => edit(items.map((entry) => (entry.id === item.id ? item : entry))),
    // Swaps the selected entry with its neighbour `step` (-1 or 1) away.
    move: (step) => edit(swap(items, index, index + step)),
    remove: () => {
      edit(items.filter((entry) => entry.id !== selectedId));
      setSelectedId(null);
    },
  };
}
