// A list of entries with ids, edited through the one that is selected: the
// blocks and steps of the builders. `onEdit` runs after each change made
// through `edit`, `add`, `change`, `move` or `remove`; `load` replaces the
// list without it and selects the first entry. `reorder(items, index, step)`
// answers the list with an entry moved (a plain swap unless given).
// `chosen` says whether the user picked the selected entry (by `select` or
// `add`), as against the one `load` selected.
import { useState } from 'preact/hooks';
import { swap } from '../../lib/listMoves.js';

const swapWithNeighbour = (items, index, step) => swap(items, index, index + step);

export function useSelectedList(onEdit = () => {}, reorder = swapWithNeighbour) {
  const [items, setItems] = useState([]);
  const [selectedId, setSelectedId] = useState(null);
  const [chosen, setChosen] = useState(false);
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
    chosen,
    select: (id) => {
      setSelectedId(id);
      setChosen(true);
    },
    load: (list) => {
      setItems(list);
      setSelectedId(list[0]?.id ?? null);
      setChosen(false);
    },
    edit,
    add: (item) => {
      edit([...items, item]);
      setSelectedId(item.id);
      setChosen(true);
    },
    // Puts `item` in place of the entry with its id.
    change: (item) => edit(items.map((entry) => (entry.id === item.id ? item : entry))),
    // Swaps the selected entry with its neighbour `step` (-1 or 1) away.
    move: (step) => edit(reorder(items, index, step)),
    remove: () => {
      edit(items.filter((entry) => entry.id !== selectedId));
      setSelectedId(null);
    },
  };
}
