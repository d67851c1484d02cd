import { render } from 'preact';
import { makePageTransparent } from '../controller-state.js';
import { GeniusBuilder } from '../genius-builder/GeniusBuilder.jsx';

const root = document.getElementById('root');
makePageTransparent(root);
render(<GeniusBuilder />, root);
