import { render } from 'preact';
import { ContextMenu } from '../context-menu/ContextMenu.jsx';

render(<ContextMenu />, document.getElementById('root'));
