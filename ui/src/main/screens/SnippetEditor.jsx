import { PlaceholderEditor } from './Placeholders.jsx';

export const SnippetEditor = PlaceholderEditor;
