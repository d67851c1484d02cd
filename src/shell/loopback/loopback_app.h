// The application handle of the loopback shell: virtual windows, events sent to
// the pages connected over the bridge, the tray and dialogs kept as state (no
// desktop shows them), and the GLib main loop that the server runs on. It keeps
// a log of window actions and page calls with their times for the test channel.
// A window that takes the focus tells its pages with the bridge message
// {"t":"focus"}, as a webview's page learns it from its own window.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "shell/bridge/page_windows.h"
#include "shell/glib/glib_main_loop.h"
#include "shell/loopback/virtual_window.h"
#include "shell/window_config.h"

namespace quillet::shell::loopback {

struct LoggedAction {
  // Milliseconds since the shell started.
  std::int64_t ms = 0;
  std::string action{};
};

class LoopbackApp final : public bridge::PageWindowsApp<VirtualWindow> {
 public:
  // Sends the message to the pages of the window (every page when none); called
  // on the main thread.
  using Deliver =
      std::function<void(const std::optional<std::string>& label, const std::string& message)>;

  LoopbackApp();
  ~LoopbackApp() override;

  void set_deliver(Deliver deliver);
  void add_windows(std::span<const WindowConfig> windows);

  core::Result<std::string> read_clipboard_text() override;
  core::Status write_clipboard_text(std::string_view text) override;
  core::Result<TrayPresence> set_tray(TrayIcon icon) override;
  void show_message(MessageDialog dialog, MessageClosed closed) override;
  void ask_confirm(ConfirmDialog dialog, ConfirmAnswered answered) override;
  void pick_file_to_open(FileDialog dialog, FilePicked picked) override;
  void pick_file_to_save(FileDialog dialog, FilePicked picked) override;
  bool post(std::function<void()> task) override;
  void request_exit(int code) override;

  // Runs the GLib main loop until an exit is requested; the code.
  int run();
  // Clicks the tray menu item or the icon (left button); false without a tray
  // icon. Main thread.
  bool click_tray_menu(const std::string& id);
  bool click_tray_icon();

  void log_action(std::string action);
  std::deque<LoggedAction> action_log() const;
  std::map<std::string, VirtualWindowState> window_states() const;
  // A window of another program took the focus from ours.
  void focus_left_the_app();
  // Test channel: the next file dialog picks `path` (none: it is cancelled).
  // Dialogs with no answer queued are cancelled.
  void answer_next_file_dialog(std::optional<std::string> path);

 private:
  // Hands the message to the pages on the main thread.
  core::Status deliver(std::optional<std::string> label, std::string message) override;

  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  glib::GlibMainLoop loop_;
  mutable std::mutex mutex_;
  std::deque<LoggedAction> log_;
  std::optional<TrayIcon> tray_;
  std::deque<std::optional<std::string>> file_answers_;
  Deliver deliver_;
};

}  // namespace quillet::shell::loopback
