#include "shell/gtk/window_paint.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace quillet::shell::gtk {
namespace {

// A page that has not painted by then (a page that hangs) is shown as it is.
constexpr guint kLongestWaitMs = 10000;

// The number of the window's latest show or hide: a wait that belongs to an
// earlier one does nothing.
constexpr const char* kShowingKey = "quillet-showing";
// The window waits for its page, shaped to a pixel.
constexpr const char* kWaitingKey = "quillet-waiting-for-page";
// The view asked for a whole draw after a partial one.
constexpr const char* kWholeAskedKey = "quillet-whole-draw-asked";

// Resolves once the page has run two frames: the first one's pixels have then
// reached the view.
constexpr const char* kTwoFrames =
    "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));";

GdkRGBA rgba(const RgbColour& colour) {
  return {colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
}

void paint_window_background(GtkWindow* window, const RgbColour& colour) {
  GtkCssProvider* provider = gtk_css_provider_new();
  const GdkRGBA background = rgba(colour);
  gchar* value = gdk_rgba_to_string(&background);
  const std::string css = std::string("window { background-color: ") + value + "; }";
  g_free(value);
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// A window that waits is on the screen but shows nothing: where the screen
// composites it is wholly transparent (a compositing manager such as mutter
// never paints again a window whose shape it saw shrink to a pixel and grow
// back); elsewhere it shows one pixel of its view, in the view's top-left
// corner (with nothing of it on the screen the view would not paint at all).
void set_waiting(GtkWidget* window, bool waiting) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (screen && gdk_screen_is_composited(screen)) {
    gtk_widget_set_opacity(window, waiting ? 0.0 : 1.0);
  } else {
    int x = 0;
    int y = 0;
    if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(window))) {
      (void)gtk_widget_translate_coordinates(view, window, 0, 0, &x, &y);
    }
    const cairo_rectangle_int_t corner{x, y, 1, 1};
    cairo_region_t* pixel = waiting ? cairo_region_create_rectangle(&corner) : nullptr;
    gtk_widget_shape_combine_region(window, pixel);
    if (pixel) cairo_region_destroy(pixel);
  }
  g_object_set_data(G_OBJECT(window), kWaitingKey, GINT_TO_POINTER(waiting));
}

std::uintptr_t showing_of(GtkWidget* window) {
  return reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(window), kShowingKey));
}

std::uintptr_t next_showing(GtkWidget* window) {
  const std::uintptr_t next = showing_of(window) + 1;
  g_object_set_data(G_OBJECT(window), kShowingKey, reinterpret_cast<gpointer>(next));
  return next;
}

// One wait for a page to paint; ends by showing the window, or by finding it
// hidden or shown again since.
struct Wait {
  GtkWidget* window;
  WebKitWebView* view;
  std::uintptr_t showing;
  gulong loaded_handler = 0;
  int holders = 1;

  static Wait* start(GtkWidget* window, WebKitWebView* view) {
    auto* wait = new Wait{GTK_WIDGET(g_object_ref(window)), WEBKIT_WEB_VIEW(g_object_ref(view)),
                          next_showing(window)};
    ++wait->holders;
    g_timeout_add(kLongestWaitMs, on_timeout, wait);
    // A view whose page has not started loading (it waits for another page
    // of its web process) has nothing of its own to paint yet.
    if (webkit_web_view_is_loading(view) || !webkit_web_view_get_uri(view)) {
      wait->loaded_handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load), wait);
    } else {
      wait->ask_for_frames();
    }
    return wait;
  }

  bool current() const { return showing_of(window) == showing && gtk_widget_get_visible(window); }

  void ask_for_frames() {
    ++holders;
    webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr,
                                                   nullptr, on_frames, this);
  }

  // Shows the window when this wait is still the window's.
  void end() {
    if (!current()) return;
    next_showing(window);
    set_waiting(window, false);
    gtk_widget_queue_draw(GTK_WIDGET(view));
  }

  void release() {
    if (--holders > 0) return;
    if (loaded_handler) g_signal_handler_disconnect(view, loaded_handler);
    g_object_unref(view);
    g_object_unref(window);
    delete this;
  }

  static void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* wait = static_cast<Wait*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handler_disconnect(wait->view, wait->loaded_handler);
    wait->loaded_handler = 0;
    if (wait->current()) wait->ask_for_frames();
  }

  static void on_frames(GObject* view, GAsyncResult* result, gpointer data) {
    auto* wait = static_cast<Wait*>(data);
    // A failure (the page went away meanwhile) shows the window too.
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, nullptr)) {
      g_object_unref(value);
    }
    wait->end();
    wait->release();
  }

  static gboolean on_timeout(gpointer data) {
    auto* wait = static_cast<Wait*>(data);
    wait->end();
    wait->release();
    return G_SOURCE_REMOVE;
  }
};

gboolean on_view_draw(GtkWidget* view, cairo_t* cr, gpointer) {
  GtkAllocation area{};
  gtk_widget_get_allocation(view, &area);
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  const bool whole = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1 &&
                     clips->rectangles[0].x <= 0 && clips->rectangles[0].y <= 0 &&
                     clips->rectangles[0].x + clips->rectangles[0].width >= area.width &&
                     clips->rectangles[0].y + clips->rectangles[0].height >= area.height;
  cairo_rectangle_list_destroy(clips);
  // One whole draw for each partial one: a draw that stays partial after it
  // (a window larger than the screen shows) asks no more.
  const bool asked = g_object_get_data(G_OBJECT(view), kWholeAskedKey) != nullptr;
  g_object_set_data(G_OBJECT(view), kWholeAskedKey, GINT_TO_POINTER(!whole && !asked));
  if (!whole && !asked) gtk_widget_queue_draw(view);
  return FALSE;
}

}  // namespace

bool paints_see_through(const WindowConfig& config) {
  GdkScreen* screen = gdk_screen_get_default();
  return config.transparent && screen && gdk_screen_get_rgba_visual(screen) &&
         gdk_screen_is_composited(screen);
}

void set_up_background(GtkWindow* window, WebKitWebView* view, const WindowConfig& config) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (paints_see_through(config)) {
    gtk_widget_set_visual(widget, gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)));
    gtk_widget_set_app_paintable(widget, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    return;
  }
  if (!config.background) return;
  paint_window_background(window, *config.background);
  const GdkRGBA background = rgba(*config.background);
  webkit_web_view_set_background_color(view, &background);
}

void redraw_whole_after_partial_draws(WebKitWebView* view) {
  g_signal_connect(view, "draw", G_CALLBACK(on_view_draw), nullptr);
}

void show_once_painted(GtkWidget* window, WebKitWebView* view) {
  set_waiting(window, true);
  gtk_widget_show(window);
  Wait::start(window, view)->release();
}

void hide_window(GtkWidget* window) {
  next_showing(window);
  gtk_widget_hide(window);
  // Shown any other way (a present), the window shows at once.
  set_waiting(window, false);
}

bool is_on_screen(GtkWidget* window) {
  return gtk_widget_get_mapped(window) &&
         !GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kWaitingKey));
}

}  // namespace quillet::shell::gtk
