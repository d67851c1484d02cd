// A window's web view: its page loaded from the app's scheme, the bridge's
// script message handler ("quillet"), and the guards every page gets. A page
// never leaves the app's origin (foreign navigation is refused), opens no
// window (a link that asks for one to a web, mail or telephone address goes to
// the desktop's handler instead), takes no dropped file, shows none of
// WebKit's own menu but a text field's editing items (page_context_menu.h),
// and its alert and confirm, and the question before a page with unsaved
// changes is left, are answered by the shell's own dialogs (no grant is
// needed for them).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/bridge/bridge.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quillet::shell::gtk {

struct PageViewHandlers {
  // A bridge message from the page: a text, or (empty) any other value the
  // page posted. The text is zeroed once the handler returns: it may carry a
  // password, so the handler keeps no copy of it.
  std::function<void(std::string_view text, bridge::MessageForm form)> message{};
  // The page's alert; `done` once it was closed.
  std::function<void(std::string text, std::function<void()> done)> alert{};
  // The page's confirm, and the question before it is left; `answered` with
  // true for OK.
  std::function<void(std::string text, std::function<void(bool)> answered)> confirm{};
  // A web, mail or telephone address the page wants in a new window.
  std::function<void(std::string address)> open_address{};
};

// The view, not yet in a window and with no page yet (load_page). A view made
// with a `related` one shares its web process (the first view of the context
// starts it); each keeps its own settings and script message handler. A
// `see_through` view (window_paint.h) keeps WebKit's GL compositing, every
// other one is painted by the processor (see page_view.cpp). Its background is
// the window's (window_paint.h). The handlers live as long as the view.
WebKitWebView* create_page_view(WebKitWebContext* context, WebKitWebView* related, bool see_through,
                                PageViewHandlers handlers);

// Starts loading the page for the window `label`.
void load_page(WebKitWebView* view, std::string_view page, std::string_view label);

// Delivers a native message (a JSON text) to the page.
void send_to_page(WebKitWebView* view, std::string_view message);

}  // namespace quillet::shell::gtk
