import { PlaceholderEditor, PlaceholderList } from './Placeholders.jsx';

export const TemplatesList = PlaceholderList;
export const TemplateEditor = PlaceholderEditor;
