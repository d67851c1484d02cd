// A GTK login form, the X client the login tests fill:
//   quillet_gtk_login_client <file>
// A user name entry (focused), a password entry and a "Log in" button that is
// the window's default, so Enter in either entry submits. On every change the
// form is written to <file> (whole, replaced atomically), as
//   user <name>\npassword <password>\n
// followed by one "submitted <name> <password>\n" line per submission. Once
// the window is on screen it prints "window <X window id>" on standard output.
// It runs until it is ended.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

const char* form_file = nullptr;
GtkWidget* user_entry = nullptr;
GtkWidget* password_entry = nullptr;
std::string submissions;

std::string form_text() {
  const std::string user = gtk_entry_get_text(GTK_ENTRY(user_entry));
  const std::string password = gtk_entry_get_text(GTK_ENTRY(password_entry));
  return "user " + user + "\npassword " + password + "\n";
}

void write_form() {
  const std::string text = form_text() + submissions;
  g_file_set_contents_full(form_file, text.c_str(), static_cast<gssize>(text.size()),
                           G_FILE_SET_CONTENTS_CONSISTENT, 0644, nullptr);
}

void changed(GtkEditable*, gpointer) {
  write_form();
}

void submit(GtkButton*, gpointer) {
  const std::string user = gtk_entry_get_text(GTK_ENTRY(user_entry));
  const std::string password = gtk_entry_get_text(GTK_ENTRY(password_entry));
  submissions += "submitted " + user + " " + password + "\n";
  write_form();
}

gboolean report_window(GtkWidget* window, GdkEvent*, gpointer) {
  std::printf("window %lu\n",
              static_cast<unsigned long>(gdk_x11_window_get_xid(gtk_widget_get_window(window))));
  std::fflush(stdout);
  return FALSE;
}

GtkWidget* entry(GtkWidget* box, const char* label) {
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new(label), FALSE, FALSE, 0);
  GtkWidget* field = gtk_entry_new();
  gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
  g_signal_connect(field, "changed", G_CALLBACK(changed), nullptr);
  gtk_box_pack_start(GTK_BOX(box), field, FALSE, FALSE, 0);
  return field;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillet_gtk_login_client <file>\n");
    return 2;
  }
  form_file = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Quillet login form");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_add(GTK_CONTAINER(window), box);
  user_entry = entry(box, "User name");
  password_entry = entry(box, "Password");
  gtk_entry_set_visibility(GTK_ENTRY(password_entry), FALSE);
  GtkWidget* button = gtk_button_new_with_label("Log in");
  gtk_widget_set_can_default(button, TRUE);
  g_signal_connect(button, "clicked", G_CALLBACK(submit), nullptr);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_window_set_default(GTK_WINDOW(window), button);
  gtk_widget_grab_focus(user_entry);
  write_form();
  g_signal_connect(window, "map-event", G_CALLBACK(report_window), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
