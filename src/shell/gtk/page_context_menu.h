// WebKit's own context menu, trimmed to what a page of ours may offer: in a
// text field its editing items (Cut, Copy, Paste, Delete, Select All, Paste
// as plain text), and nowhere else anything; Back, Forward, Stop, Reload and
// the rest never show. A page that opens a menu of its own suppresses
// WebKit's before this is asked.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace quillet::shell::gtk {

// Connects the trimming to the view's "context-menu" signal.
void trim_context_menu(WebKitWebView* view);

}  // namespace quillet::shell::gtk
