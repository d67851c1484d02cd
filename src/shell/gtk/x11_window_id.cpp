/*
 * Gives other code a GTK window's X11 id as a plain integer, or 0 when there is none.
 */
#include "shell/gtk/x11_window_id.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace quillet::shell::gtk {

std::uintptr_t x11_window_id(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
  return static_cast<std::uintptr_t>(gdk_x11_window_get_xid(gdk));
}

}  // namespace quillet::shell::gtk
