// What the context menu's items do, apart from the page so that tests can run
// them with a fake bridge. `deps` holds invoke, hide (the page's own window),
// sleep(ms) and log (console-like).

// The creation commands wait this long after the menu is hidden, so that the
// application the user clicked has the focus again.
export const CREATION_DELAY_MS = 100;

async function createAfterHide(deps, clickedLine, command) {
  deps.log.log(clickedLine);
  deps.log.log('[ContextMenu] Hiding context menu...');
  await deps.hide();
  deps.log.log('[ContextMenu] Waiting 100ms...');
  await deps.sleep(CREATION_DELAY_MS);
  deps.log.log(`[ContextMenu] Calling ${command}...`);
  try {
    await deps.invoke(command);
    deps.log.log('[ContextMenu] invoke completed successfully');
  } catch (error) {
    deps.log.error('[ContextMenu] invoke failed:', error);
  }
}

export function addTextToSnippet(deps) {
  return createAfterHide(
    deps,
    '[ContextMenu] handleAddAsSnippet clicked',
    'trigger_snippet_creation_from_selection',
  );
}

export function addPageToTemplates(deps) {
  return createAfterHide(
    deps,
    '[ContextMenu] handleAddToTemplates clicked',
    'trigger_template_creation_from_page',
  );
}

// Adds the clicked window to the ignored windows; the menu closes only when
// that worked. Nothing happens before a window is known.
export async function addToIgnoredWindows(deps, target) {
  if (!target.window_title && !target.window_class) return;
  try {
    await deps.invoke('add_ignored_window', {
      title: target.window_title,
      className: target.window_class,
    });
    await deps.hide();
  } catch (error) {
    deps.log.error('Failed to add ignored window:', error);
  }
}

// The target window as a "show-context-menu" payload gives it.
export function targetFromPayload(payload) {
  return {
    window_title: typeof payload?.window_title === 'string' ? payload.window_title : '',
    window_class: typeof payload?.window_class === 'string' ? payload.window_class : '',
  };
}
