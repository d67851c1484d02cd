#include "shell/gtk/window_frame.h"

#include <gtk/gtk.h>

namespace quillet::shell::gtk {
namespace {

void set_icon(GtkWindow* window, const RgbaImage& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return;
  }
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

void set_up_frame(GtkWindow* window, const WindowConfig& config) {
  if (config.shadow) {
    // GTK's own decoration without a title bar (the page draws its own): the
    // manager adds no frame, and GTK draws the shadow around the window where
    // the screen composites (a plain edge where it does not).
    GtkWidget* no_title_bar = gtk_fixed_new();
    gtk_window_set_titlebar(window, no_title_bar);
  } else {
    gtk_window_set_decorated(window, FALSE);
  }
  if (config.icon) set_icon(window, *config.icon);
}

void tell_window_manager(GtkWindow* window, const WindowConfig& config) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return;
  if (!config.minimizable) {
    // The functions the manager may offer, named one by one (some managers
    // ignore the form "all but these"): minimising is not among them.
    int functions = GDK_FUNC_MOVE | GDK_FUNC_MAXIMIZE | GDK_FUNC_CLOSE;
    if (config.resizable) functions |= GDK_FUNC_RESIZE;
    gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
  }
}

}  // namespace quillet::shell::gtk
