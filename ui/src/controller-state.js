// The current state of a page's controller (an object with `state` and
// `subscribe(listener)`), re-rendering the component on every change.
import { useEffect, useState } from 'preact/hooks';

export function useControllerState(controller) {
  const [state, setState] = useState(controller.state);
  useEffect(() => {
    setState(controller.state);
    return controller.subscribe(setState);
  }, [controller]);
  return state;
}

// Gives the document, the body and the root element a transparent background
// over the stylesheets, so only the page's panel shows in its window.
export function makePageTransparent(root) {
  for (const element of [document.documentElement, document.body, root]) {
    element.style.setProperty('background', 'transparent', 'important');
  }
}
