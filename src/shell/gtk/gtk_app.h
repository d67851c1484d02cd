// The application handle of the GTK shell: its windows by label, events sent to
// their pages, the GTK clipboard, the AppIndicator tray, GTK dialogs and the
// GLib main loop. Any thread may use it; GTK work runs on the main thread.
#pragma once

#include <memory>
#include <string>

#include "shell/bridge/page_windows.h"
#include "shell/glib/glib_main_loop.h"
#include "shell/gtk/gtk_app_window.h"
#include "shell/gtk/main_thread.h"

typedef struct _GtkWindow GtkWindow;

namespace quillet::shell::gtk {

class TrayIndicator;

class GtkApp final : public bridge::PageWindowsApp<GtkAppWindow> {
 public:
  // On the main thread.
  GtkApp();
  ~GtkApp() override;

  void add_window(std::shared_ptr<GtkAppWindow> window) { add(std::move(window)); }
  // Delivers a bridge message to the page of the window; any thread.
  void send_to_window(const std::string& label, std::string message);

  core::Result<std::string> read_clipboard_text() override;
  core::Status write_clipboard_text(std::string_view text) override;
  core::Result<TrayPresence> set_tray(TrayIcon icon) override;
  void show_message(MessageDialog dialog, MessageClosed closed) override;
  void ask_confirm(ConfirmDialog dialog, ConfirmAnswered answered) override;
  void pick_file_to_open(FileDialog dialog, FilePicked picked) override;
  void pick_file_to_save(FileDialog dialog, FilePicked picked) override;
  bool post(std::function<void()> task) override;
  void request_exit(int code) override;

  // Runs the main loop; the tray icon is removed when it ends.
  int run();
  // Ends the windows and the tray; main thread, once the loop has ended.
  void close_all();
  MainThread& main_thread() { return main_; }
  // The tray icon, once set; main thread only.
  TrayIndicator* tray() { return tray_.get(); }

 private:
  core::Status deliver(std::optional<std::string> label, std::string message) override;
  // The shown window with the label, which a dialog it asked for belongs to;
  // none for a hidden one. Main thread.
  GtkWindow* dialog_parent(const std::string& label);

  glib::GlibMainLoop loop_;
  MainThread main_{loop_};
  std::unique_ptr<TrayIndicator> tray_;
};

}  // namespace quillet::shell::gtk
