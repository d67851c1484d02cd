// How a GTK window meets the window manager, from its configuration: no frame
// of the manager's; a shadow drawn by GTK itself (its client-side decoration,
// which shows on a composited screen) where the window has one, and none
// where it has not; the minimise action withheld from the manager where the
// window may not be minimised; and the window's icon.
#pragma once

#include "shell/window_config.h"

typedef struct _GtkWindow GtkWindow;

namespace quillet::shell::gtk {

// Before the window is realised.
void set_up_frame(GtkWindow* window, const WindowConfig& config);
// Once it is realised: what goes to the manager as window properties.
void tell_window_manager(GtkWindow* window, const WindowConfig& config);

}  // namespace quillet::shell::gtk
