import { render } from 'preact';
import { AppRoot } from '../main/components/AppRoot.jsx';
import '../main/main.css';

render(<AppRoot />, document.getElementById('root'));
