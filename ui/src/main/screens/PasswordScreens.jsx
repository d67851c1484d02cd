import { PlaceholderEditor, PlaceholderList } from './Placeholders.jsx';

export const PasswordsList = PlaceholderList;
export const PasswordEditor = PlaceholderEditor;
