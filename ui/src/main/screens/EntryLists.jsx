// The snippet, genius and power snippet lists: one list screen configured per
// kind (lists/EntryList.jsx); the snippet list also imports snippet files.
import { EntryList } from './lists/EntryList.jsx';
import { ImportMenu } from './lists/ImportMenu.jsx';
import { useOwnSource, useSnippetSource } from './lists/listSources.js';
import { LIST_KINDS } from './lists/listKinds.js';

export function SnippetsList(props) {
  const source = useSnippetSource();
  return <EntryList listKey="snippets" source={source} {...props} actions={(report) => <ImportMenu report={report} />} />;
}

export function GeniusList(props) {
  const source = useOwnSource(LIST_KINDS.genius);
  return <EntryList listKey="genius" source={source} {...props} />;
}

export function PowerList(props) {
  const source = useOwnSource(LIST_KINDS.power);
  return <EntryList listKey="power" source={source} {...props} />;
}
