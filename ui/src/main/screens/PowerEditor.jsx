import { PlaceholderEditor } from './Placeholders.jsx';

export const PowerEditor = PlaceholderEditor;
