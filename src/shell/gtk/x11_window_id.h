// The X11 window id of a realised GTK window, kept apart because the X11
// headers define macros (Status, None, ...) that clash with our names.
#pragma once

#include <cstdint>

typedef struct _GtkWidget GtkWidget;

namespace quillet::shell::gtk {

// 0 when the window is not realised or not on an X11 display.
std::uintptr_t x11_window_id(GtkWidget* window);

}  // namespace quillet::shell::gtk
