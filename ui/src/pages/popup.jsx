import { render } from 'preact';

// The page's screens come with their own components; until then the window
// shows its empty frame.
render(<div />, document.getElementById('root'));
