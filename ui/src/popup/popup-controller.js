// The popup's state and what the engine's events, picks and the row menu do to
// it, apart from the page so that tests can run it with a fake bridge. `deps`
// holds invoke(cmd, args), emit(event, payload), showSelf(), hideSelf(),
// sizeSelf(width, height) (physical pixels), openMain() (show and focus the
// main window), builderShown() (whether the genius builder's window is on the
// screen) and log (console-like). Listeners get the new state after every
// change.
//
// While the genius builder is on the screen the popup stays hidden and
// empty: the engine still sends its matches (for the builder's own fields),
// but the user is answering the builder.
import { observable } from '../observable.js';
import { editPayload, rowActions } from './rows.js';
import { menuPosition, nextIndex, previousIndex, withoutRow } from './selection.js';

// What the keys do while the popup shows, as its footer says: Tab takes the
// highlighted row (the first until an arrow moves the highlight), Enter takes
// it once an arrow has moved it, Escape hides the popup.
export const FOOTER_HINTS = ['Tab Select', '↑↓ then ↵ Choose', 'Esc Cancel'];

export function createPopup(deps) {
  const store = observable({ matches: [], input: '', selected: 0, menu: null, deleting: false });
  const set = store.set;
  // A pick runs until the popup hides; picks in between are ignored, so one
  // confirm never expands twice.
  let picking = false;
  // The window's height last asked for, in physical pixels.
  let askedHeight = null;
  // Raised by every show and hide: a show that waited for the builder's
  // answer gives way to any later one.
  let turn = 0;
  const emptied = { matches: [], selected: 0, menu: null };
  // The rows go before the window hides: a show that arrives while the hide
  // is under way keeps its rows.
  const hideEmptied = async () => {
    set(emptied);
    try {
      await deps.hideSelf();
    } catch (error) {
      deps.log.error('[Popup] Failed to hide window:', error);
    }
  };

  const pick = async (index) => {
    const match = store.state.matches[index];
    if (!match || picking) return;
    picking = true;
    try {
      await deps.invoke('trigger_expansion', { snippetId: match.id });
    } catch (error) {
      deps.log.error('Failed to trigger expansion:', error);
    }
    await hideEmptied();
    picking = false;
  };

  return {
    get state() {
      return store.state;
    },
    subscribe: store.subscribe,

    async show(payload) {
      deps.log.log('[Popup] Received show event:', payload);
      const mine = ++turn;
      const matches = Array.isArray(payload?.matches) ? payload.matches : [];
      const input = typeof payload?.input === 'string' ? payload.input : '';
      let builder = false;
      try {
        builder = (await deps.builderShown()) === true;
      } catch (error) {
        deps.log.error('[Popup] Failed to ask for the genius builder:', error);
      }
      if (mine !== turn) return;
      if (builder) {
        if (store.state.matches.length > 0 || store.state.menu) await hideEmptied();
        return;
      }
      set({ matches, input, selected: 0, menu: null });
      try {
        await deps.showSelf();
      } catch (error) {
        deps.log.error('[Popup] Failed to show window:', error);
      }
    },

    async hide() {
      deps.log.log('[Popup] Received hide event');
      turn += 1;
      await hideEmptied();
      picking = false;
    },

    selectNext() {
      set({ selected: nextIndex(store.state.selected, store.state.matches.length) });
    },
    selectPrevious() {
      set({ selected: previousIndex(store.state.selected, store.state.matches.length) });
    },
    confirm() {
      deps.log.log('[Popup] Received confirm event');
      return pick(store.state.selected);
    },
    pick,

    openMenu(index, x, y, pageWidth, pageHeight) {
      const match = store.state.matches[index];
      if (!match) return;
      set({ menu: { ...menuPosition(x, y, pageWidth, pageHeight), match } });
    },
    closeMenu() {
      if (store.state.menu) set({ menu: null });
    },

    // Sizes the window to what the page shows, down to `bottom` (CSS pixels);
    // asked again only when the height changes.
    async fitHeight(bottom, width, pixelRatio) {
      const height = Math.ceil(bottom * pixelRatio);
      if (!(height > 0) || height === askedHeight) return;
      askedHeight = height;
      try {
        await deps.sizeSelf(Math.round(width * pixelRatio), height);
      } catch (error) {
        askedHeight = null;
        deps.log.error('[Popup] Failed to size window:', error);
      }
    },

    async disable() {
      const menu = store.state.menu;
      const call = menu && rowActions(menu.match).disable;
      if (!call) return;
      try {
        await deps.invoke(...call(menu.match.id));
        await deps.emit(rowActions(menu.match).refresh, {});
      } catch (error) {
        deps.log.error('Failed to disable snippet:', error);
        return;
      }
      set({ ...withoutRow(store.state.matches, store.state.selected, menu.match.id), menu: null });
    },

    async edit() {
      const menu = store.state.menu;
      if (!menu) return;
      try {
        await deps.openMain();
        await deps.emit('edit-snippet-from-popup', editPayload(menu.match));
      } catch (error) {
        deps.log.error('Failed to open editor:', error);
        return;
      }
      set(emptied);
      try {
        await deps.hideSelf();
      } catch (error) {
        deps.log.error('Failed to open editor:', error);
      }
    },

    async remove() {
      const menu = store.state.menu;
      if (!menu || store.state.deleting) return;
      set({ deleting: true });
      try {
        await deps.invoke(...rowActions(menu.match).remove(menu.match.id));
        await deps.emit(rowActions(menu.match).refresh, {});
        set({ ...withoutRow(store.state.matches, store.state.selected, menu.match.id), menu: null });
      } catch (error) {
        deps.log.error('Failed to delete snippet:', error);
      } finally {
        set({ deleting: false });
      }
    },
  };
}
