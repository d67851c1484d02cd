#include "shell/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <utility>

namespace quillet::shell::gtk {
namespace {

template <class Callback>
struct Pending {
  Callback callback;
};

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

GtkWidget* message_box(const std::string& title, const std::string& text, GtkMessageType type,
                       GtkButtonsType buttons) {
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  return dialog;
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<Pending<MessageClosed>> pending(static_cast<Pending<MessageClosed>*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (pending->callback) pending->callback();
}

void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending<ConfirmAnswered>> pending(static_cast<Pending<ConfirmAnswered>*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (pending->callback) pending->callback(response == GTK_RESPONSE_OK);
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending<FilePicked>> pending(static_cast<Pending<FilePicked>*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = chosen;
      g_free(chosen);
    }
  }
  g_object_unref(dialog);
  if (pending->callback) pending->callback(std::move(path));
}

}  // namespace

void show_message_dialog(const MessageDialog& dialog, MessageClosed closed) {
  GtkWidget* box =
      message_box(dialog.title, dialog.text, message_type(dialog.kind), GTK_BUTTONS_OK);
  g_signal_connect(box, "response", G_CALLBACK(on_message_response),
                   new Pending<MessageClosed>{std::move(closed)});
  gtk_widget_show(box);
}

void show_confirm_dialog(const ConfirmDialog& dialog, ConfirmAnswered answered) {
  GtkWidget* box =
      message_box(dialog.title, dialog.text, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL);
  g_signal_connect(box, "response", G_CALLBACK(on_confirm_response),
                   new Pending<ConfirmAnswered>{std::move(answered)});
  gtk_widget_show(box);
}

void show_file_dialog(const FileDialog& dialog, bool save, FilePicked picked) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      dialog.title.c_str(), nullptr,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  for (const FileFilter& filter : dialog.filters) {
    GtkFileFilter* entry = gtk_file_filter_new();
    gtk_file_filter_set_name(entry, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(entry, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(files, entry);
  }
  if (dialog.default_path) {
    const std::filesystem::path start(*dialog.default_path);
    std::error_code error;
    if (std::filesystem::is_directory(start, error)) {
      gtk_file_chooser_set_current_folder(files, start.c_str());
    } else if (save) {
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
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace quillet::shell::gtk
