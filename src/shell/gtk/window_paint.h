// How a GTK window and its page's view paint on the screen they are on.
//
// Background: a transparent window gets an RGBA visual and a clear view where
// the screen composites. Anywhere else, and for every other window, window and
// view are opaque in the configured background colour, so that what the page
// leaves unpainted shows the page's own colour, not black.
//
// Showing: a window goes on the screen only once its page has painted a frame
// (or after 10 s, when the page does not answer): until then it is mapped
// but shaped to one pixel (the view paints only where some of it shows), so
// that neither an empty nor a black window shows.
//
// Whole redraws: the view paints nothing into a draw that covers only part of
// it, as on a screen without a compositor where another window uncovered part
// of it; such a draw asks for one draw of the whole view.
#pragma once

#include "shell/window_config.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace quillet::shell::gtk {

// Whether the window is see-through on the default screen: transparent where
// the screen composites.
bool paints_see_through(const WindowConfig& config);
// Before the window is realised.
void set_up_background(GtkWindow* window, WebKitWebView* view, const WindowConfig& config);
void redraw_whole_after_partial_draws(WebKitWebView* view);

// Maps the hidden window and shows it once its page has painted. Hiding the
// window, or another call, ends a wait under way.
void show_once_painted(GtkWidget* window, WebKitWebView* view);
// Hides the window, ending a wait for its page.
void hide_window(GtkWidget* window);
// Whether the window is shown and no longer waits for its page.
bool is_on_screen(GtkWidget* window);

}  // namespace quillet::shell::gtk
