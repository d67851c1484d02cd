/*
 * Carries requests from any thread to the main thread, where the GTK work is done. Calls that need
 * an answer go through ask_main, which blocks another thread for a limited time. Page messages and
 * dialogs are handed to main_.run, and a dialog answers through its callback. run returns the
 * loop's exit code, after which close_all can destroy the windows.
 */
#include "shell/gtk/gtk_app.h"

#include <gtk/gtk.h>

#include <chrono>
#include <future>

#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/heap_release.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/tray_indicator.h"

namespace quillet::shell::gtk {
namespace {

// How long a thread other than the main one waits for a clipboard or tray
// answer from the main thread.
constexpr std::chrono::seconds kMainThreadAnswer{5};

core::Error ended() {
  return core::Error("The application has ended");
}

// Runs the call on the main thread and waits for its answer there.
template <class T, class Call>
core::Result<T> ask_main(MainThread& main, Call call) {
  // The main thread calls directly: waiting for its own loop would block the very thread that has
  // to answer.
  if (main.is_current()) return call();
  // Shared with the task because the caller may stop waiting first; the queued call can still run
  // later and set a promise that nobody reads.
  auto promise = std::make_shared<std::promise<core::Result<T>>>();
  std::future<core::Result<T>> answer = promise->get_future();
  if (!main.loop().post(
          [promise, call = std::move(call)]() mutable { promise->set_value(call()); })) {
    return ended();
  }
  if (answer.wait_for(kMainThreadAnswer) != std::future_status::ready) {
    return core::Error("The main thread did not answer in time");
  }
  return answer.get();
}

}  // namespace

GtkApp::GtkApp() = default;
GtkApp::~GtkApp() = default;

void GtkApp::send_to_window(const std::string& label, std::string message) {
  (void)deliver(label, std::move(message));
}

core::Status GtkApp::deliver(std::optional<std::string> label, std::string message) {
  // The targets are looked up on the calling thread, and the shared pointers keep them alive until
  // the task has used them. A label that no window has gives an empty list, which still counts as
  // success.
  if (!main_.run([targets = windows(label), message = std::move(message)] {
        for (const auto& target : targets) {
          if (target->view()) send_to_page(target->view(), message);
        }
        release_heap_after_message(message.size());
      })) {
    return ended();
  }
  return {};
}

core::Result<std::string> GtkApp::read_clipboard_text() {
  return ask_main<std::string>(main_, []() -> core::Result<std::string> {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    // A clipboard without text is a success with an empty string, not an error.
    if (!text) return std::string();
    std::string copy(text);
    g_free(text);
    return copy;
  });
}

core::Status GtkApp::write_clipboard_text(std::string_view text) {
  // ask_main carries a value, so the call answers true and only its error matters. The text is
  // copied because the task can outlive the caller's view after a timeout.
  core::Result<bool> written =
      ask_main<bool>(main_, [text = std::string(text)]() -> core::Result<bool> {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_clear(clipboard);
        gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
        // Asks the clipboard manager to keep the text after this program has ended.
        gtk_clipboard_store(clipboard);
        return true;
      });
  if (!written) return written.error();
  return {};
}

core::Result<TrayPresence> GtkApp::set_tray(TrayIcon icon) {
  return ask_main<TrayPresence>(
      main_, [this, icon = std::move(icon)]() mutable -> core::Result<TrayPresence> {
        core::Result<std::unique_ptr<TrayIndicator>> tray = TrayIndicator::create(std::move(icon));
        // A failed create returns before the assignment, so an earlier tray icon stays.
        if (!tray) return tray.error();
        tray_ = std::move(*tray);
        return tray_->presence();
      });
}

GtkWindow* GtkApp::dialog_parent(const std::string& label) {
  if (label.empty()) return nullptr;
  for (const auto& window : windows(label)) {
    GtkWidget* widget = window->widget();
    if (widget && gtk_widget_get_visible(widget)) return GTK_WINDOW(widget);
  }
  return nullptr;
}

void GtkApp::show_message(MessageDialog dialog, MessageClosed closed) {
  // The parent is looked up inside the task, since that reads widgets and depends on whether the
  // window is shown by then.
  main_.run([this, dialog = std::move(dialog), closed = std::move(closed)]() mutable {
    show_message_dialog(dialog, dialog_parent(dialog.parent), std::move(closed));
  });
}

void GtkApp::ask_confirm(ConfirmDialog dialog, ConfirmAnswered answered) {
  main_.run([this, dialog = std::move(dialog), answered = std::move(answered)]() mutable {
    show_confirm_dialog(dialog, dialog_parent(dialog.parent), std::move(answered));
  });
}

void GtkApp::pick_file_to_open(FileDialog dialog, FilePicked picked) {
  main_.run([this, dialog = std::move(dialog), picked = std::move(picked)]() mutable {
    show_file_dialog(dialog, false, dialog_parent(dialog.parent), std::move(picked));
  });
}

void GtkApp::pick_file_to_save(FileDialog dialog, FilePicked picked) {
  main_.run([this, dialog = std::move(dialog), picked = std::move(picked)]() mutable {
    show_file_dialog(dialog, true, dialog_parent(dialog.parent), std::move(picked));
  });
}

bool GtkApp::post(std::function<void()> task) {
  return loop_.post(std::move(task));
}

void GtkApp::request_exit(int code) {
  loop_.request_exit(code);
}

int GtkApp::run() {
  const int code = loop_.run();
  // The program ends without running destructors: the icon and its image
  // folder go now.
  tray_.reset();
  return code;
}

void GtkApp::close_all() {
  tray_.reset();
  // windows() returns a copy, so the list's lock is free while GTK tears the widgets down.
  for (const auto& window : windows()) window->destroy();
}

}  // namespace quillet::shell::gtk
