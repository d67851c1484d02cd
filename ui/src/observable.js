// A page's state that its components follow: `state`, `set(change)` (merged
// in, then every listener gets the new state) and `subscribe(listener)`, which
// returns the function that stops it.
export function observable(initial) {
  let state = initial;
  const listeners = new Set();
  return {
    get state() {
      return state;
    },
    set(change) {
      state = { ...state, ...change };
      for (const listener of listeners) listener(state);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
