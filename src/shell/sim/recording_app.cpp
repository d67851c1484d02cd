/*
 * Plays the application for tests: it records what the program does to windows, events, the tray
 * and dialogs, and answers from settings the test made beforehand. All of it sits in one Shared
 * structure, held by the app and by each window object it hands out. Window calls go through act()
 * or query(), which lock, find the window by label, and then change or read its state. Program
 * callbacks run after the lock is released, so they may call back into the app. Posted tasks wait
 * in the main loop until the test runs it.
 */
#include "shell/sim/recording_app.h"

#include <utility>

#include "platform/clipboard_text.h"

namespace quillet::shell::sim {

// The mutex guards every field but the loop, which has its own lock. A window object keeps this
// structure alive even after the RecordingApp is gone.
struct RecordingApp::Shared {
  std::mutex mutex;
  // The transparent comparison lets a string_view label be looked up without building a string
  // first.
  std::map<std::string, WindowState, std::less<>> windows;
  // Kept apart from the windows, so a label can be marked before its window is added, and the mark
  // outlasts the window's removal.
  std::map<std::string, bool, std::less<>> failing;
  std::map<std::string, std::vector<WindowEventHandler>, std::less<>> window_handlers;
  bool fail_emit = false;
  // The clipboard and the host are borrowed: whoever sets them must keep them alive for as long as
  // they are set here.
  platform::Clipboard* clipboard = nullptr;
  WindowHost* host = nullptr;
  std::vector<std::string> actions;
  std::vector<EmittedEvent> events;
  std::uintptr_t next_handle = 0x70000;
  std::optional<TrayIcon> tray;
  bool tray_host = true;
  bool fail_tray = false;
  std::vector<DialogRecord> dialogs;
  bool confirm_answer = true;
  // None until answer_file_with sets a path, so file dialogs pick nothing by default. The answer
  // is not used up: it serves each later file dialog too.
  std::optional<std::string> file_answer;
  CommandHandler command_handler;
  MainLoop loop;
};

namespace {

// Holds the label, not a pointer to the state, so a call after the window was removed returns an
// error instead of touching freed memory. Several objects for one label share the same state.
class RecordedWindow final : public AppWindow {
 public:
  RecordedWindow(std::shared_ptr<RecordingApp::Shared> shared, std::string label)
      : shared_(std::move(shared)), label_(std::move(label)) {}

  std::string label() const override { return label_; }

  core::Status show() override {
    return act("show", [&](WindowState& s) {
      s.visible = true;
      // Host calls run inside the change, with the shared mutex held. A host must not call back
      // into the app or its windows from them on the same thread, or it would deadlock.
      if (host()) host()->show(s.native_handle);
    });
  }
  core::Status hide() override {
    return act("hide", [&](WindowState& s) {
      s.visible = s.focused = false;
      if (host()) host()->hide(s.native_handle);
    });
  }
  core::Status set_focus() override {
    return act("set_focus", [&](WindowState& s) {
      // This window is in the map too, so the loop clears its flag as well; setting it must come
      // after the loop.
      for (auto& [label, other] : shared_->windows) other.focused = false;
      s.focused = true;
      if (host()) host()->focus(s.native_handle);
    });
  }
  core::Result<bool> is_visible() override {
    return query<bool>([](const WindowState& s) { return s.visible; });
  }
  core::Result<bool> is_focused() override {
    return query<bool>([&](const WindowState& s) {
      // With a host attached its answer replaces the recorded flag, since the focus may move there
      // without a call to set_focus.
      return host() ? host()->has_focus(s.native_handle) : s.focused;
    });
  }
  core::Status set_position(PhysicalPosition p) override {
    return act("set_position(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")",
               [&](WindowState& s) {
                 s.position = p;
                 // The host takes the whole rectangle, so a move sends the current size along, and
                 // set_size likewise sends the current position.
                 if (host()) host()->place(s.native_handle, s.position, s.size);
               });
  }
  core::Result<PhysicalPosition> outer_position() override {
    return query<PhysicalPosition>([](const WindowState& s) { return s.position; });
  }
  core::Result<PhysicalSize> outer_size() override {
    return query<PhysicalSize>([](const WindowState& s) { return s.size; });
  }
  core::Status set_always_on_top(bool on_top) override {
    return act(std::string("set_always_on_top(") + (on_top ? "true" : "false") + ")",
               [&](WindowState& s) {
                 s.always_on_top = on_top;
                 if (host()) host()->set_topmost(s.native_handle, on_top);
               });
  }
  core::Status center() override {
    return act("center", [&](WindowState& s) {
      // Cast to signed before halving: a window 100 pixels wider than the screen gets x = -50
      // rather than a huge number.
      s.position = {
          static_cast<std::int32_t>(RecordingApp::screen_size.width - s.size.width) / 2,
          static_cast<std::int32_t>(RecordingApp::screen_size.height - s.size.height) / 2};
      if (host()) host()->place(s.native_handle, s.position, s.size);
    });
  }
  core::Result<platform::WindowHandle> native_handle() override {
    return query<platform::WindowHandle>([](const WindowState& s) { return s.native_handle; });
  }
  core::Status minimize() override {
    // Only this flag changes: visible and focused keep their values and the host is not told.
    return act("minimize", [](WindowState& s) { s.minimized = true; });
  }
  core::Status unminimize() override {
    return act("unminimize", [](WindowState& s) { s.minimized = false; });
  }
  core::Result<bool> is_minimized() override {
    return query<bool>([](const WindowState& s) { return s.minimized; });
  }
  core::Status set_size(PhysicalSize size) override {
    return act("set_size(" + std::to_string(size.width) + ", " + std::to_string(size.height) + ")",
               [&](WindowState& s) {
                 s.size = size;
                 if (host()) host()->place(s.native_handle, s.position, s.size);
               });
  }
  core::Status start_dragging() override {
    return act("start_dragging", [](WindowState&) {});
  }
  void on_window_event(WindowEventHandler handler) override {
    std::lock_guard lock(shared_->mutex);
    // For a window that does not exist the handler is dropped silently. Otherwise it is stored
    // under the label, so it stays registered after this object is destroyed.
    if (!shared_->windows.contains(label_)) return;
    shared_->window_handlers[label_].push_back(std::move(handler));
  }

 private:
  // Call only with the shared mutex held, as act() and query() do while they run their lambdas.
  WindowHost* host() const { return shared_->host; }

  // The window's state when it can be operated on; an error otherwise.
  core::Result<WindowState*> usable() {
    // The caller must hold the mutex and keep it while it uses the returned pointer, because a
    // removal on another thread would free the state. A missing window is reported before a
    // failing one.
    const auto found = shared_->windows.find(label_);
    if (found == shared_->windows.end()) return core::Error("window not found: " + label_);
    if (const auto failing = shared_->failing.find(label_);
        failing != shared_->failing.end() && failing->second) {
      return core::Error("window operation failed: " + label_);
    }
    return &found->second;
  }

  // The action is logged only after the change was applied, so an operation that fails leaves no
  // trace in the log. For the label "main", center() logs "main.center".
  template <class Change>
  core::Status act(const std::string& action, Change change) {
    std::lock_guard lock(shared_->mutex);
    core::Result<WindowState*> state = usable();
    if (!state) return state.error();
    change(**state);
    shared_->actions.push_back(label_ + "." + action);
    return {};
  }

  // Reads fail as well for a missing or failing window, but they are not logged.
  template <class T, class Read>
  core::Result<T> query(Read read) {
    std::lock_guard lock(shared_->mutex);
    core::Result<WindowState*> state = usable();
    if (!state) return state.error();
    return read(**state);
  }

  std::shared_ptr<RecordingApp::Shared> shared_;
  std::string label_;
};

}  // namespace

RecordingApp::RecordingApp() : shared_(std::make_shared<Shared>()) {}
RecordingApp::~RecordingApp() = default;

std::shared_ptr<AppWindow> RecordingApp::window(std::string_view label) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->windows.contains(label)) return nullptr;
  // Each call makes a new object, so compare windows by label and not by pointer.
  return std::make_shared<RecordedWindow>(shared_, std::string(label));
}

core::Status RecordingApp::emit(std::string_view event,
                                std::optional<std::string_view> payload_json) {
  return record_event(event, payload_json, std::nullopt);
}

core::Status RecordingApp::emit_to(std::string_view label, std::string_view event,
                                   std::optional<std::string_view> payload_json) {
  return record_event(event, payload_json, std::string(label));
}

// The name is checked before the failure setting, so a bad name gives its own error even while
// emission is set to fail. No target means the event went to all windows; a target label is stored
// without checking that such a window exists. A missing payload stays distinct from the JSON text
// "null".
core::Status RecordingApp::record_event(std::string_view event,
                                        std::optional<std::string_view> payload_json,
                                        std::optional<std::string> target) {
  if (!is_valid_event_name(event)) {
    return core::Error(
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  std::lock_guard lock(shared_->mutex);
  if (shared_->fail_emit) return core::Error("event emission failed");
  std::optional<std::string> payload;
  if (payload_json) payload = std::string(*payload_json);
  shared_->events.push_back({std::string(event), std::move(payload), std::move(target)});
  return {};
}

core::Result<TrayPresence> RecordingApp::set_tray(TrayIcon icon) {
  std::lock_guard lock(shared_->mutex);
  // A failed call leaves an earlier icon in place.
  if (shared_->fail_tray) return core::Error("tray icon could not be created");
  shared_->tray = std::move(icon);
  // The icon is kept even without a tray host, so tray() and the simulated clicks still work then.
  return shared_->tray_host ? TrayPresence::shown : TrayPresence::no_tray_host;
}

// The dialog counts as closed at once: the callback runs on the calling thread before this
// returns. The confirm and file dialogs answer in the same way.
void RecordingApp::show_message(MessageDialog dialog, MessageClosed closed) {
  record_dialog({DialogKind::message, std::move(dialog.title), std::move(dialog.text)});
  if (closed) closed();
}

void RecordingApp::ask_confirm(ConfirmDialog dialog, ConfirmAnswered answered) {
  const bool answer =
      record_dialog({DialogKind::confirm, std::move(dialog.title), std::move(dialog.text)}).confirm;
  if (answered) answered(answer);
}

void RecordingApp::pick_file_to_open(FileDialog dialog, FilePicked picked) {
  std::optional<std::string> answer =
      record_dialog({DialogKind::open_file, std::move(dialog.title), {}}).file;
  if (picked) picked(std::move(answer));
}

void RecordingApp::pick_file_to_save(FileDialog dialog, FilePicked picked) {
  std::optional<std::string> answer =
      record_dialog({DialogKind::save_file, std::move(dialog.title), {}}).file;
  if (picked) picked(std::move(answer));
}

// Records the dialog and copies both answers under one lock; each caller takes the one it needs
// and calls back after the lock is released.
RecordingApp::DialogAnswers RecordingApp::record_dialog(DialogRecord dialog) {
  std::lock_guard lock(shared_->mutex);
  shared_->dialogs.push_back(std::move(dialog));
  return {shared_->confirm_answer, shared_->file_answer};
}

bool RecordingApp::post(std::function<void()> task) {
  // The shared mutex is not taken here, as the loop locks for itself. After an exit request the
  // task is refused with false.
  return shared_->loop.post(std::move(task));
}

void RecordingApp::request_exit(int code) {
  shared_->loop.request_exit(code);
}

// The lock covers only the reading of the pointer; the clipboard itself is used unlocked, so a
// slow read does not hold up the windows.
core::Result<std::string> RecordingApp::read_clipboard_text() {
  platform::Clipboard* clipboard = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    clipboard = shared_->clipboard;
  }
  if (!clipboard) return core::Error("Clipboard is not available");
  platform::SysResult<std::string> text = platform::ClipboardText(*clipboard).read_text();
  if (!text) return core::Error(text.error().message);
  return std::move(text).value();
}

core::Status RecordingApp::write_clipboard_text(std::string_view text) {
  platform::Clipboard* clipboard = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    clipboard = shared_->clipboard;
  }
  if (!clipboard) return core::Error("Clipboard is not available");
  platform::SysStatus written = platform::ClipboardText(*clipboard).write_text(text);
  if (!written) return core::Error(written.error().message);
  return {};
}

// With a host, its handle replaces whatever the state carried; without one, a handle given by the
// test is kept and only an empty one is filled in. Adding a label again replaces its state.
void RecordingApp::add_window(std::string label, WindowState state) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->host) {
    state.native_handle = shared_->host->add(label, state);
  } else if (!state.native_handle) {
    state.native_handle = platform::WindowHandle{shared_->next_handle};
    // Made-up handles differ by 0x10: the first window gets 0x70000, the next 0x70010.
    shared_->next_handle += 0x10;
  }
  // The label is moved from here, so the host has to be given it before this line.
  shared_->windows[std::move(label)] = state;
}

void RecordingApp::add_standard_windows() {
  const std::pair<const char*, PhysicalSize> windows[] = {{"main", {1000, 700}},
                                                          {"popup", {320, 300}},
                                                          {"genius-builder", {500, 400}},
                                                          {"context-menu", {220, 170}},
                                                          {"capslock-indicator", {24, 24}}};
  for (const auto& [label, size] : windows) add_window(label, WindowState{.size = size});
}

// Takes the window away without asking: unlike request_close, no handler runs and the host is not
// told. Window objects already handed out then report "window not found".
void RecordingApp::remove_window(std::string_view label) {
  std::lock_guard lock(shared_->mutex);
  if (const auto found = shared_->windows.find(label); found != shared_->windows.end()) {
    shared_->windows.erase(found);
  }
}

void RecordingApp::fail_window(std::string_view label, bool fail) {
  std::lock_guard lock(shared_->mutex);
  shared_->failing[std::string(label)] = fail;
}

void RecordingApp::fail_emit(bool fail) {
  std::lock_guard lock(shared_->mutex);
  shared_->fail_emit = fail;
}

// Windows that exist already are added to the host and get new handles, so handles read before
// this call no longer match. Those that were visible are shown there at once.
void RecordingApp::attach(WindowHost& host) {
  std::lock_guard lock(shared_->mutex);
  shared_->host = &host;
  for (auto& [label, state] : shared_->windows) {
    state.native_handle = host.add(label, state);
    if (state.visible) host.show(state.native_handle);
  }
}

void RecordingApp::set_clipboard(platform::Clipboard* clipboard) {
  std::lock_guard lock(shared_->mutex);
  shared_->clipboard = clipboard;
}

void RecordingApp::set_tray_host(bool present) {
  std::lock_guard lock(shared_->mutex);
  shared_->tray_host = present;
}

void RecordingApp::fail_tray(bool fail) {
  std::lock_guard lock(shared_->mutex);
  shared_->fail_tray = fail;
}

void RecordingApp::answer_confirm_with(bool ok) {
  std::lock_guard lock(shared_->mutex);
  shared_->confirm_answer = ok;
}

void RecordingApp::answer_file_with(std::optional<std::string> path) {
  std::lock_guard lock(shared_->mutex);
  shared_->file_answer = std::move(path);
}

// Acts out a user closing the window. True means that it was closed; false that there is no such
// window or that a handler prevented it.
bool RecordingApp::request_close(std::string_view label) {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->windows.contains(label)) return false;
    if (const auto found = shared_->window_handlers.find(label);
        found != shared_->window_handlers.end()) {
      // A copy, so that the handlers can run unlocked and may register more handlers without
      // disturbing the loop below.
      handlers = found->second;
    }
  }
  WindowEvent event{WindowEventKind::close_requested};
  // The handlers share one event and all of them run, even after one has prevented the close; the
  // flag is read once they are done.
  for (const WindowEventHandler& handler : handlers) handler(event);
  if (event.prevent_close) return false;
  std::lock_guard lock(shared_->mutex);
  // Looked up again, because a handler may have removed the window while the lock was free; the
  // result is still true then.
  if (const auto found = shared_->windows.find(label); found != shared_->windows.end()) {
    if (shared_->host != nullptr) shared_->host->hide(found->second.native_handle);
    shared_->windows.erase(found);
  }
  if (const auto found = shared_->window_handlers.find(label);
      found != shared_->window_handlers.end()) {
    shared_->window_handlers.erase(found);
  }
  return true;
}

// The result tells whether a tray icon was set, not whether a handler ran. The id is passed on
// without checking that the menu has such an item.
bool RecordingApp::click_tray_menu(std::string_view id) {
  std::function<void(const TrayMenuEvent&)> handler;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->tray) return false;
    handler = shared_->tray->on_menu_event;
  }
  if (handler) handler(TrayMenuEvent{std::string(id)});
  return true;
}

bool RecordingApp::tray_icon_event(const TrayIconEvent& event) {
  std::function<void(const TrayIconEvent&)> handler;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->tray) return false;
    // Copied out so that the handler may replace the tray icon while it runs; the copy keeps the
    // running function alive.
    handler = shared_->tray->on_icon_event;
  }
  if (handler) handler(event);
  return true;
}

MainLoop& RecordingApp::main_loop() {
  return shared_->loop;
}

std::size_t RecordingApp::run_posted() {
  return shared_->loop.run_pending();
}

std::optional<int> RecordingApp::exit_code() const {
  return shared_->loop.exit_code();
}

void RecordingApp::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->command_handler = std::move(handler);
}

// Calls the handler as a page's call would and returns the reply, which the call shares. The
// handler may therefore answer later, for instance from a posted task, so check answered() after
// run_posted().
std::shared_ptr<RecordedReply> RecordingApp::invoke(std::string window, std::string command,
                                                    CommandPayload payload) {
  auto reply = std::make_shared<RecordedReply>();
  CommandHandler handler;
  {
    std::lock_guard lock(shared_->mutex);
    handler = shared_->command_handler;
  }
  deliver_command_call(
      handler, CommandCall{std::move(command), std::move(payload), std::move(window), reply});
  return reply;
}

std::optional<TrayRecord> RecordingApp::tray() const {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->tray) return std::nullopt;
  // Only the visible parts are copied; the handlers are reached through click_tray_menu and
  // tray_icon_event.
  return TrayRecord{shared_->tray->image, shared_->tray->tooltip, shared_->tray->menu};
}

std::vector<DialogRecord> RecordingApp::dialogs() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->dialogs;
}

// Reads the record directly, so it still works for a window that fail_window has set to fail. The
// focus here is the recorded flag, not the host's answer.
std::optional<WindowState> RecordingApp::state(std::string_view label) const {
  std::lock_guard lock(shared_->mutex);
  const auto found = shared_->windows.find(label);
  if (found == shared_->windows.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> RecordingApp::actions() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->actions;
}

std::vector<EmittedEvent> RecordingApp::events() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->events;
}

std::vector<std::string> RecordingApp::event_names() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<std::string> names;
  for (const EmittedEvent& e : shared_->events) names.push_back(e.name);
  return names;
}

// Clears only the three logs. Windows, the tray icon, handlers and the prepared answers and
// failures stay, so a test can set things up, clear, and then check just what follows.
void RecordingApp::clear_records() {
  std::lock_guard lock(shared_->mutex);
  shared_->actions.clear();
  shared_->events.clear();
  shared_->dialogs.clear();
}

}  // namespace quillet::shell::sim
