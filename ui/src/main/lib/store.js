// A small observable store: one state object, replaced (never mutated) by
// merging a partial object into it; subscribers hear of every real change.

export function createStore(initial) {
  let state = initial;
  const subscribers = new Set();
  return {
    getState: () => state,
    // Merges `change` (an object, or a function of the state answering one);
    // notifies only when some merged key holds a different value.
    setState(change) {
      const partial = typeof change === 'function' ? change(state) : change;
      if (!partial) return;
      const changed = Object.keys(partial).some((key) => !Object.is(state[key], partial[key]));
      if (!changed) return;
      state = { ...state, ...partial };
      for (const subscriber of [...subscribers]) subscriber(state);
    },
    subscribe(subscriber) {
      subscribers.add(subscriber);
      return () => subscribers.delete(subscriber);
    },
  };
}
