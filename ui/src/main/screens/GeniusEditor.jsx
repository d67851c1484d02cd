import { PlaceholderEditor } from './Placeholders.jsx';

export const GeniusEditor = PlaceholderEditor;
