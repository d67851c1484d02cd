/*
 * Filters the menu WebKit is about to show: outside editable content the signal handler suppresses
 * it, and inside it the items that are not editing actions are removed before WebKit displays what
 * remains.
 */
#include "shell/gtk/page_context_menu.h"

#include <webkit2/webkit2.h>

namespace quillet::shell::gtk {
namespace {

bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return true;
    default:
      return false;
  }
}

// Keeps the editing items, with a separator only between two of them.
void keep_editing_items(WebKitContextMenu* menu) {
  // Walks a copy, since removing an item changes the menu's own list.
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  bool kept_any = false;
  WebKitContextMenuItem* separator = nullptr;
  for (GList* entry = items; entry; entry = entry->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(entry->data);
    // The first separator after a kept item is held until another editing item follows. From Cut,
    // separator, Reload, separator, Copy, the first separator stays, Reload and the second
    // separator go, and Copy confirms the held one.
    if (webkit_context_menu_item_is_separator(item) && kept_any && !separator) {
      separator = item;
      continue;
    }
    if (!webkit_context_menu_item_is_separator(item) &&
        is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
      kept_any = true;
      separator = nullptr;
      continue;
    }
    webkit_context_menu_remove(menu, item);
  }
  // A separator still held here has no editing item after it.
  if (separator) webkit_context_menu_remove(menu, separator);
  g_list_free(items);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  // Returning TRUE tells WebKit not to show the menu.
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  keep_editing_items(menu);
  // Nothing left: no menu at all.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void trim_context_menu(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace quillet::shell::gtk
