// The application handle for tests: windows held as plain state (visible,
// The application handle for tests: windows held as plain state (visible,
// focused, minimised, position, size, always on top, native handle), every window
// action and every emitted event recorded in order, the clipboard plugin backed
// by a given clipboard (or unavailable), and injected failures per window and for
// emission. It also records the tray icon and dialogs, runs posted tasks on a
// main loop that the test drives, takes exit requests, delivers close requests
// to the windows' event handlers, and lets the test click the tray and call
// commands as a page would.
//
// Attached to a `WindowHost` (a simulated desktop), the windows are also the
// desktop's windows: shown ones take clicks, a focused one has the keyboard,
// and the focus is the desktop's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "shell/app_handle.h"
#include "shell/command_call.h"
#include "shell/main_loop.h"
#include "shell/sim/recorded_reply.h"

namespace quillet::shell::sim {

struct WindowState {
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  PhysicalPosition position{};
  PhysicalSize size{800, 600};
  bool always_on_top = false;
  platform::WindowHandle native_handle{};
};

struct EmittedEvent {
  std::string name{};
  std::optional<std::string> payload{};  // JSON text; nothing without a payload
  std::optional<std::string> target{};   // the one window's label; none for every window
  friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

// The tray icon as the program put it in place.
struct TrayRecord {
  RgbaImage image{};
  std::string tooltip{};
  std::vector<TrayMenuItem> menu{};
};

enum class DialogKind { message, confirm, open_file, save_file };

struct DialogRecord {
  DialogKind kind = DialogKind::message;
  std::string title{};
  std::string text{};
  friend bool operator==(const DialogRecord&, const DialogRecord&) = default;
};

// The desktop side of the application's windows.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // A new desktop window for the label, hidden; its handle.
  virtual platform::WindowHandle add(std::string_view label, const WindowState& state) = 0;
  virtual void show(platform::WindowHandle window) = 0;
  virtual void hide(platform::WindowHandle window) = 0;
  // Brings the window to the front with the keyboard focus.
  virtual void focus(platform::WindowHandle window) = 0;
  virtual bool has_focus(platform::WindowHandle window) = 0;
  virtual void place(platform::WindowHandle window, PhysicalPosition position,
                     PhysicalSize size) = 0;
  virtual void set_topmost(platform::WindowHandle window, bool topmost) = 0;
};

class RecordingApp final : public AppHandle {
 public:
  static constexpr PhysicalSize screen_size{1920, 1080};

  RecordingApp();
  ~RecordingApp() override;

  std::shared_ptr<AppWindow> window(std::string_view label) override;
  core::Status emit(std::string_view event, std::optional<std::string_view> payload_json) override;
  core::Result<std::string> read_clipboard_text() override;
  core::Status write_clipboard_text(std::string_view text) override;
  core::Status emit_to(std::string_view label, std::string_view event,
                       std::optional<std::string_view> payload_json) override;
  core::Result<TrayPresence> set_tray(TrayIcon icon) override;
  void show_message(MessageDialog dialog, MessageClosed closed) override;
  void ask_confirm(ConfirmDialog dialog, ConfirmAnswered answered) override;
  void pick_file_to_open(FileDialog dialog, FilePicked picked) override;
  void pick_file_to_save(FileDialog dialog, FilePicked picked) override;
  bool post(std::function<void()> task) override;
  void request_exit(int code) override;

  // Scripting.
  void add_window(std::string label, WindowState state = {});
  // The application's five windows, hidden, at their configured sizes: "main"
  // 1000 x 700, "popup" 320 x 300, "genius-builder" 500 x 400, "context-menu"
  // 220 x 170, "capslock-indicator" 24 x 24.
  void add_standard_windows();
  void remove_window(std::string_view label);
  // Every operation on the window fails.
  void fail_window(std::string_view label, bool fail);
  void fail_emit(bool fail);
  // The clipboard behind the clipboard plugin; nothing makes it unavailable.
  void set_clipboard(platform::Clipboard* clipboard);
  // Puts the windows, those added so far and later ones, on the host; their
  // native handles become the host's. The host must outlive the application.
  void attach(WindowHost& host);
  // Whether a tray host shows the icon (it does at first), and whether putting
  // the icon in place fails.
  void set_tray_host(bool present);
  void fail_tray(bool fail);
  // What the dialogs answer: the confirmation (OK at first) and the file
  // pickers (cancelled at first).
  void answer_confirm_with(bool ok);
  void answer_file_with(std::optional<std::string> path);

  // The user's actions, each run by its handlers before it returns. A close
  // request that no handler prevents closes the window (it is gone); returns
  // whether it closed. A click on the tray menu or icon returns false when no
  // tray icon is in place.
  bool request_close(std::string_view label);
  bool click_tray_menu(std::string_view id);
  bool tray_icon_event(const TrayIconEvent& event);

  // The main loop behind post and request_exit.
  MainLoop& main_loop();
  // Runs the posted tasks (and those they post); returns how many ran.
  std::size_t run_posted();
  std::optional<int> exit_code() const;

  // A page of the window calls the command; the reply records the answer.
  void set_command_handler(CommandHandler handler);
  std::shared_ptr<RecordedReply> invoke(std::string window, std::string command,
                                        CommandPayload payload);

  // Records.
  std::optional<WindowState> state(std::string_view label) const;
  // Window actions in order, as "popup.show", "popup.set_position(10, 20)",
  // "popup.set_always_on_top(true)", "genius-builder.center", "main.set_focus".
  std::vector<std::string> actions() const;
  std::vector<EmittedEvent> events() const;
  std::vector<std::string> event_names() const;
  std::optional<TrayRecord> tray() const;
  std::vector<DialogRecord> dialogs() const;
  void clear_records();

  struct Shared;

 private:
  struct DialogAnswers {
    bool confirm = false;
    std::optional<std::string> file{};
  };

  core::Status record_event(std::string_view event, std::optional<std::string_view> payload_json,
                            std::optional<std::string> target);
  // Records the dialog; the scripted answers.
  DialogAnswers record_dialog(DialogRecord dialog);

  std::shared_ptr<Shared> shared_;
};

}  // namespace quillet::shell::sim
