// The genius builder's state and actions, apart from the page so that tests can
// run them with a fake bridge. `deps` holds invoke(cmd, args), hideSelf(),
// sounds {click(), chime()}, later(fn, ms) and log (console-like). Listeners
// get the new state after every change: {trigger, form} with the form of
// keys.js, or a null trigger while no snippet is held.
import { observable } from '../observable.js';
import { expandArguments, isComplete } from './form.js';
import { AUTO_EXPAND_MS, activate, changeInput, pickChoice, pressKey, startForm } from './keys.js';

export function createBuilder(deps) {
  const store = observable({ trigger: null, form: startForm(null) });
  const set = store.set;
  // An expansion runs from the call until its reply; an Expand in between (a
  // second Enter, the auto-expand timer) is ignored, so the target never gets
  // the text twice.
  let expanding = false;
  const setForm = (form) => set({ form });

  // The form is let go once the window is hidden and the native side told;
  // a snippet triggered meanwhile keeps its own.
  const close = async () => {
    const closing = store.state.trigger;
    try {
      await deps.hideSelf();
      await deps.invoke('notify_genius_builder_closed');
    } catch (error) {
      deps.log.error('Failed to close genius builder:', error);
      return;
    }
    if (store.state.trigger === closing) set({ trigger: null, form: startForm(null) });
  };

  const expand = async () => {
    const { trigger, form } = store.state;
    if (!trigger || !isComplete(form.selections) || expanding) return;
    expanding = true;
    deps.sounds.chime();
    try {
      await deps.invoke('expand_genius_snippet', expandArguments(trigger, form.selections));
    } catch (error) {
      deps.log.error('Failed to expand genius snippet:', error);
      expanding = false;
      if (store.state.trigger === trigger) setForm({ ...store.state.form, armed: false });
      return;
    }
    expanding = false;
    if (store.state.trigger === trigger) await close();
  };

  const run = ({ state: form, effects }) => {
    const trigger = store.state.trigger;
    setForm(form);
    for (const effect of effects) {
      if (effect === 'click') deps.sounds.click();
      else if (effect === 'close') close();
      else if (effect === 'expand') expand();
      else if (effect === 'auto-expand') {
        deps.later(() => store.state.trigger === trigger && expand(), AUTO_EXPAND_MS);
      }
    }
  };

  return {
    get state() {
      return store.state;
    },
    subscribe: store.subscribe,

    trigger(payload) {
      set({ trigger: payload, form: startForm(payload?.parsed) });
    },
    // Returns whether the key's default is to be suppressed.
    key(event) {
      if (!store.state.trigger) return false;
      const outcome = pressKey(store.state.form, event);
      run(outcome);
      return outcome.prevent;
    },
    pick(field, choice) {
      if (store.state.trigger) run(pickChoice(store.state.form, field, choice));
    },
    activate(field) {
      if (store.state.trigger && field !== store.state.form.active) setForm(activate(store.state.form, field));
    },
    // Returns whether the box keeps the new text.
    input(field, text) {
      const { state: form, accepted } = changeInput(store.state.form, field, text);
      if (accepted) setForm(form);
      return accepted;
    },
    expand,
    close,
  };
}
