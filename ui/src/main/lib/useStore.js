// Reads part of a store in a view; the view renders again when that part
// changes.
import { useEffect, useState } from 'preact/hooks';

const whole = (state) => state;

export function useStore(store, select = whole) {
  const [value, setValue] = useState(() => select(store.getState()));
  useEffect(() => {
    setValue(() => select(store.getState()));
    return store.subscribe((state) => {
      const next = select(state);
      setValue((previous) => (Object.is(previous, next) ? previous : next));
    });
  }, [store]);
  return value;
}
