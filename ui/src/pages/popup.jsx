import { render } from 'preact';
import { makePageTransparent } from '../controller-state.js';
import { SuggestionPopup } from '../popup/SuggestionPopup.jsx';

const root = document.getElementById('root');
makePageTransparent(root);
render(<SuggestionPopup />, root);
