import { PlaceholderList } from './Placeholders.jsx';

export const SnippetsList = PlaceholderList;
export const GeniusList = PlaceholderList;
export const PowerList = PlaceholderList;
