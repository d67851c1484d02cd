/*
 * Builds a GTK dialog for each request, shows it and returns straight away; the answer comes later
 * through the "response" signal. The caller's callback travels to that signal in a heap-allocated
 * holder, which the response handler takes back, so it is freed after one answer. The handlers
 * read what they need from the dialog, destroy it, and only then call back. File choosers are also
 * resized and moved when they map, from the work area of the parent's monitor.
 */
#include "shell/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace quillet::shell::gtk {
namespace {

// Carries a callback through the single untyped pointer a GTK signal passes; allocated when the
// dialog is connected, deleted by its response handler.
template <class Callback>
struct Pending {
  Callback callback;
};

// Info shares the fallback after the switch, so a value outside the enumeration also gives an info
// box.
GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// The usual size of a file chooser, and the room it leaves free around it on
// a smaller work area.
constexpr int kFileDialogWidth = 900;
constexpr int kFileDialogHeight = 640;
constexpr int kFileDialogMargin = 48;

GtkWidget* message_box(const std::string& title, const std::string& text, GtkMessageType type,
                       GtkButtonsType buttons, GtkWindow* parent) {
  // The text goes in as an argument of "%s", so a percent sign in it is shown as it is and never
  // read as a format.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

// The work area of the monitor the parent is on (the primary one without a
// parent).
GdkRectangle work_area(GtkWindow* parent) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (parent) {
    // A parent that is not realised yet has no GdkWindow; the primary monitor then serves, as it
    // does without a parent.
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(parent))) {
      monitor = gdk_display_get_monitor_at_window(display, window);
    }
  }
  // A display may name no primary monitor, hence the second fallback to its first one.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  // Used only when no monitor is found: 900 + 2 * 48 = 996 by 640 + 2 * 48 = 736, from which the
  // chooser gets exactly its usual 900 by 640.
  GdkRectangle area{0, 0, kFileDialogWidth + 2 * kFileDialogMargin,
                    kFileDialogHeight + 2 * kFileDialogMargin};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The chooser sizes itself when it maps (after a size it remembers, or one
// reckoned from its font): it is brought back inside the work area then, over
// the middle of its parent as far as the work area lets it.
void fit_in_work_area(GtkWidget* widget, gpointer) {
  GtkWindow* dialog = GTK_WINDOW(widget);
  GtkWindow* parent = gtk_window_get_transient_for(dialog);
  const GdkRectangle area = work_area(parent);
  // On an 800 by 600 work area this gives 800 - 96 = 704 by 600 - 96 = 504; the lower bound of 1
  // keeps the size valid for gtk_window_resize when the area is smaller than its margins.
  const int width = std::max(1, std::min(kFileDialogWidth, area.width - 2 * kFileDialogMargin));
  const int height = std::max(1, std::min(kFileDialogHeight, area.height - 2 * kFileDialogMargin));
  gtk_window_resize(dialog, width, height);
  int centre_x = area.x + area.width / 2;
  int centre_y = area.y + area.height / 2;
  if (parent) {
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(parent, &x, &y);
    gtk_window_get_size(parent, &w, &h);
    centre_x = x + w / 2;
    centre_y = y + h / 2;
  }
  // Turns a centre into a start edge that keeps the whole length inside the room. With centre 100,
  // length 704, start 0 and room 800, the edge would be 100 - 352 = -252 and is clamped to 0, the
  // range being 0 to 96. The inner max keeps the upper bound from falling below the lower one,
  // which std::clamp does not allow.
  const auto inside = [](int centre, int length, int start, int room) {
    return std::clamp(centre - length / 2, start, std::max(start, start + room - length));
  };
  gtk_window_move(dialog, inside(centre_x, width, area.x, area.width),
                  inside(centre_y, height, area.y, area.height));
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  // Takes ownership back from the signal, so the holder is freed on return even when the callback
  // is empty.
  std::unique_ptr<Pending<MessageClosed>> pending(static_cast<Pending<MessageClosed>*>(data));
  // The dialog goes before the callback runs, so the callback can open another one without this
  // one still on screen.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (pending->callback) pending->callback();
}

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending<ConfirmAnswered>> pending(static_cast<Pending<ConfirmAnswered>*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Only the OK button counts as yes: Cancel, Escape and closing the window all answer false.
  if (pending->callback) pending->callback(response == GTK_RESPONSE_OK);
}

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending<FilePicked>> pending(static_cast<Pending<FilePicked>*>(data));
  // Stays empty unless a file was accepted, so a cancelled chooser still answers, with no path.
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The name is null when the choice has no local path; otherwise it is a GLib string to be
    // copied and freed here, while the chooser still exists.
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (pending->callback) pending->callback(std::move(path));
}

}  // namespace

void show_message_dialog(const MessageDialog& dialog, GtkWindow* parent, MessageClosed closed) {
  GtkWidget* box =
      message_box(dialog.title, dialog.text, message_type(dialog.kind), GTK_BUTTONS_OK, parent);
  g_signal_connect(box, "response", G_CALLBACK(on_message_response),
                   new Pending<MessageClosed>{std::move(closed)});
  gtk_widget_show(box);
}

void show_confirm_dialog(const ConfirmDialog& dialog, GtkWindow* parent, ConfirmAnswered answered) {
  GtkWidget* box =
      message_box(dialog.title, dialog.text, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, parent);
  g_signal_connect(box, "response", G_CALLBACK(on_confirm_response),
                   new Pending<ConfirmAnswered>{std::move(answered)});
  gtk_widget_show(box);
}

void show_file_dialog(const FileDialog& dialog, bool save, GtkWindow* parent, FilePicked picked) {
  const std::string title = !dialog.title.empty() ? dialog.title
                            : save                ? "Save a File"
                                                  : "Open a File";
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  // Connected to run after the chooser's own map handling; run before it, the size set here would
  // be overwritten.
  g_signal_connect_after(chooser, "map", G_CALLBACK(fit_in_work_area), nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  for (const FileFilter& filter : dialog.filters) {
    GtkFileFilter* entry = gtk_file_filter_new();
    gtk_file_filter_set_name(entry, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      // Extensions are expected without their dot: "txt" becomes "*.txt".
      gtk_file_filter_add_pattern(entry, ("*." + extension).c_str());
    }
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(files, entry);
  }
  if (dialog.default_path) {
    const std::filesystem::path start(*dialog.default_path);
    std::error_code error;
    // With the error code passed in, a path that is missing or cannot be read counts as no
    // directory instead of throwing.
    if (std::filesystem::is_directory(start, error)) {
      gtk_file_chooser_set_current_folder(files, start.c_str());
    } else if (save) {
      // When saving, "/tmp/notes.txt" opens "/tmp" with "notes.txt" filled in, whether or not that
      // file exists; a bare "notes.txt" leaves the folder to the chooser.
      if (start.has_parent_path()) {
        gtk_file_chooser_set_current_folder(files, start.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(files, start.filename().c_str());
    } else {
      gtk_file_chooser_set_filename(files, start.c_str());
    }
  }
  g_signal_connect(chooser, "response", G_CALLBACK(on_file_response),
                   new Pending<FilePicked>{std::move(picked)});
  gtk_widget_show(chooser);
}

}  // namespace quillet::shell::gtk
