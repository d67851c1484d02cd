// The floor of the stack that bench/footprint measures beside the program: the
// five windows the program opens at start, with the toolkit's own settings as
// the program sets them and pages of a line each, and nothing else. One web
// process for all (related views); the main window shown and painted by the
// processor, the four small windows hidden, see-through and composited, their
// layers painted by the processor too. Ends on SIGTERM.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

struct Window {
  const char* title;
  int width;
  int height;
  bool small;
};

constexpr Window kWindows[] = {{"Quillet floor", 1000, 700, false},
                               {"Flowfill", 320, 300, true},
                               {"Genius Builder", 500, 400, true},
                               {"Context Menu", 220, 170, true},
                               {"", 24, 24, true}};

}  // namespace

int main(int argc, char** argv) {
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  gtk_init(&argc, &argv);
  gdk_set_program_class("QuilletFloor");
  WebKitWebView* first = nullptr;
  for (const Window& w : kWindows) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), w.title);
    gtk_window_set_default_size(GTK_WINDOW(window), w.width, w.height);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    WebKitSettings* settings = webkit_settings_new();
    if (w.small) {
      gtk_widget_set_app_paintable(window, TRUE);
      gtk_widget_set_visual(window, gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)));
    } else {
      webkit_settings_set_hardware_acceleration_policy(settings,
                                                       WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    auto* view =
        WEBKIT_WEB_VIEW(first ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first,
                                             "settings", settings, nullptr)
                              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    g_object_unref(settings);
    if (w.small) {
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    }
    if (!first) first = view;
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_realize(window);
    webkit_web_view_load_html(view, "<!doctype html><p>floor</p>", "about:blank");
    if (!w.small) gtk_widget_show(window);
  }
  gtk_main();
  return 0;
}
