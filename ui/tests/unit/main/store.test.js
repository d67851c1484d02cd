import { describe, expect, it, vi } from 'vitest';
import { createStore } from '../../../src/main/lib/store.js';

describe('createStore', () => {
  it.each([
    ['a changed key notifies', { a: 2 }, 1, { a: 2, b: 'x' }],
    ['an equal value does not', { a: 1 }, 0, { a: 1, b: 'x' }],
    ['a new key notifies', { c: true }, 1, { a: 1, b: 'x', c: true }],
    ['a function of the state', (s) => ({ a: s.a + 1 }), 1, { a: 2, b: 'x' }],
    ['nothing from a function', () => null, 0, { a: 1, b: 'x' }],
  ])('%s', (_, change, calls, state) => {
    const store = createStore({ a: 1, b: 'x' });
    const before = store.getState();
    const subscriber = vi.fn();
    store.subscribe(subscriber);
    store.setState(change);
    expect(subscriber).toHaveBeenCalledTimes(calls);
    expect(store.getState()).toEqual(state);
    expect(before).toEqual({ a: 1, b: 'x' });
  });

  it('stops notifying after unsubscribing', () => {
    const store = createStore({ a: 1 });
    const subscriber = vi.fn();
    store.subscribe(subscriber)();
    store.setState({ a: 2 });
    expect(subscriber).not.toHaveBeenCalled();
  });
});
