// State shared by the main window's fields and dialogs.
import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke } from '../../bridge.js';

// The text of a field that edits a stored value: it follows the stored value
// except while the user is typing in it.
export function useFieldText(stored) {
  const [text, setText] = useState(String(stored));
  const field = useRef(null);
  useEffect(() => {
    if (document.activeElement !== field.current) setText(String(stored));
  }, [stored]);
  return [text, setText, field];
}

// A copy of the proxy settings for the proxy dialog, loaded when the screen
// opens; `save` stores it and closes the dialog (a failure leaves it open).
export function useProxyCopy() {
  const [proxy, setProxy] = useState({ enabled: false, url: '' });
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    invoke('get_proxy_config')
      .then(setProxy)
      .catch((e) => console.error('Failed to load proxy config:', e));
  }, []);
  async function save() {
    setSaving(true);
    try {
      await invoke('set_proxy_config', { config: proxy });
      setOpen(false);
      return true;
    } catch (e) {
      console.error('Failed to save proxy config:', e);
      return false;
    } finally {
      setSaving(false);
    }
  }
  return { config: proxy, setConfig: setProxy, open, setOpen, saving, save };
}

// Keeps browsers and password managers from filling or correcting a field.
export const noAutofill = {
  autocomplete: 'off',
  autocorrect: 'off',
  autocapitalize: 'off',
  spellcheck: false,
  'data-1p-ignore': true,
  'data-lpignore': 'true',
};
