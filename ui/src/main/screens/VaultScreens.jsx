import { PlaceholderEditor, PlaceholderList } from './Placeholders.jsx';

export const VaultList = PlaceholderList;
export const VaultEntryEditor = PlaceholderEditor;
