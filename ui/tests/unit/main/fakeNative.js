// A fake native side for the store tests: commands answered by handlers (a
// value, or a function of the arguments; a thrown value fails the call),
// the calls noted in order, and events raised by the test.
export function fakeNative(handlers = {}) {
  const calls = [];
  const listeners = new Map();
  const log = { log: () => {}, error: () => {}, lines: [] };
  log.log = (...parts) => log.lines.push(parts.join(' '));
  log.error = (...parts) => log.lines.push(parts.join(' '));
  return {
    calls,
    log,
    handlers,
    names: () => calls.map(([name]) => name),
    async invoke(name, args = {}) {
      calls.push([name, args]);
      await Promise.resolve();
      if (!(name in handlers)) throw `Command ${name} not found`;
      const handler = handlers[name];
      return typeof handler === 'function' ? handler(args) : structuredClone(handler);
    },
    async listen(name, handler) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(handler);
      return () => listeners.get(name).delete(handler);
    },
    raise(name, payload = null) {
      for (const handler of listeners.get(name) ?? []) handler({ event: name, payload });
    },
    listening: (name) => listeners.get(name)?.size ?? 0,
  };
}
