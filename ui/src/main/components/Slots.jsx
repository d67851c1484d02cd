// Where the entry lists and editors go: one list screen per tab of the left
// pane and one editor per entry kind in the right pane. Each screen lives in
// its own module under ../screens.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { GeniusList, PowerList, SnippetsList } from '../screens/EntryLists.jsx';
import { GeniusEditor } from '../screens/GeniusEditor.jsx';
import { PasswordEditor, PasswordsList } from '../screens/PasswordScreens.jsx';
import { PowerEditor } from '../screens/PowerEditor.jsx';
import { SnippetEditor } from '../screens/SnippetEditor.jsx';
import { TemplateEditor, TemplatesList } from '../screens/TemplateScreens.jsx';
import { VaultEntryEditor, VaultList } from '../screens/VaultScreens.jsx';

const LISTS = {
  snippets: SnippetsList,
  genius: GeniusList,
  power: PowerList,
  templates: TemplatesList,
  vault: PasswordsList,
  'vault-protected': VaultList,
};

const EDITORS = {
  snippet: SnippetEditor,
  genius: GeniusEditor,
  power: PowerEditor,
  template: TemplateEditor,
  password: PasswordEditor,
  vault: VaultEntryEditor,
};

// props: tab, view, setView, onNew.
export function ListSlot(props) {
  const List = LISTS[props.tab];
  return <List {...props} />;
}

// props: kind, title, view, setView, initialContent, onClose. When the editor
// goes (saved, cancelled, deleted) with the focus inside it or nowhere, the
// focus goes to the list's button that starts a new entry.
export function EditorSlot(props) {
  const Editor = EDITORS[props.kind];
  const slot = useRef(null);
  useLayoutEffect(() => {
    const element = slot.current;
    return () => {
      // A button that went disabled meanwhile (Save while saving) has left
      // the focus to nobody.
      const focused = document.activeElement;
      if (focused && focused !== document.body && !element.contains(focused)) return;
      setTimeout(() => {
        if (document.activeElement === document.body || document.activeElement === null) {
          document.querySelector('.left-column [data-new-entry]')?.focus();
        }
      }, 0);
    };
  }, [props.kind]);
  return (
    <div class="editor-slot" ref={slot}>
      <Editor {...props} />
    </div>
  );
}
