// A GTK window with one text view, the X client the backend tests type into:
//   quillet_gtk_text_client <file>
// Every change of the text is written to <file> (whole, replaced atomically).
// Once the window is on screen it prints "window <X window id>" on standard
// output, and then "key <key name>" for every key press that reaches it. It
// runs until it is ended.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

namespace {

const char* text_file = nullptr;

void write_text(GtkTextBuffer* buffer, gpointer) {
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  // Replaced atomically but not flushed to disk: a test reads it at once.
  g_file_set_contents_full(text_file, text, -1, G_FILE_SET_CONTENTS_CONSISTENT, 0644, nullptr);
  g_free(text);
}

gboolean report_key(GtkWidget*, GdkEventKey* event, gpointer) {
  std::printf("key %s\n", gdk_keyval_name(event->keyval));
  std::fflush(stdout);
  return FALSE;
}

gboolean report_window(GtkWidget* window, GdkEvent*, gpointer) {
  std::printf("window %lu\n",
              static_cast<unsigned long>(gdk_x11_window_get_xid(gtk_widget_get_window(window))));
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillet_gtk_text_client <file>\n");
    return 2;
  }
  text_file = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Quillet test client");
  gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
  GtkWidget* view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  write_text(buffer, nullptr);
  g_signal_connect(buffer, "changed", G_CALLBACK(write_text), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(report_window), nullptr);
  g_signal_connect(window, "key-press-event", G_CALLBACK(report_key), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
