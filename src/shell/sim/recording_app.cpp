#include "shell/sim/recording_app.h"

#include <utility>

#include "platform/clipboard_text.h"

namespace quillet::shell::sim {

struct RecordingApp::Shared {
  std::mutex mutex;
  std::map<std::string, WindowState, std::less<>> windows;
  std::map<std::string, bool, std::less<>> failing;
  bool fail_emit = false;
  platform::Clipboard* clipboard = nullptr;
  WindowHost* host = nullptr;
  std::vector<std::string> actions;
  std::vector<EmittedEvent> events;
  std::uintptr_t next_handle = 0x70000;
};

namespace {

class RecordedWindow final : public AppWindow {
 public:
  RecordedWindow(std::shared_ptr<RecordingApp::Shared> shared, std::string label)
      : shared_(std::move(shared)), label_(std::move(label)) {}

  std::string label() const override { return label_; }

  core::Status show() override {
    return act("show", [&](WindowState& s) {
      s.visible = true;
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
      return host() ? host()->has_focus(s.native_handle) : s.focused;
    });
  }
  core::Status set_position(PhysicalPosition p) override {
    return act("set_position(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")",
               [&](WindowState& s) {
                 s.position = p;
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
      s.position = {
          static_cast<std::int32_t>(RecordingApp::screen_size.width - s.size.width) / 2,
          static_cast<std::int32_t>(RecordingApp::screen_size.height - s.size.height) / 2};
      if (host()) host()->place(s.native_handle, s.position, s.size);
    });
  }
  core::Result<platform::WindowHandle> native_handle() override {
    return query<platform::WindowHandle>([](const WindowState& s) { return s.native_handle; });
  }

 private:
  WindowHost* host() const { return shared_->host; }

  // The window's state when it can be operated on; an error otherwise.
  core::Result<WindowState*> usable() {
    const auto found = shared_->windows.find(label_);
    if (found == shared_->windows.end()) return core::Error("window not found: " + label_);
    if (const auto failing = shared_->failing.find(label_);
        failing != shared_->failing.end() && failing->second) {
      return core::Error("window operation failed: " + label_);
    }
    return &found->second;
  }

  template <class Change>
  core::Status act(const std::string& action, Change change) {
    std::lock_guard lock(shared_->mutex);
    core::Result<WindowState*> state = usable();
    if (!state) return state.error();
    change(**state);
    shared_->actions.push_back(label_ + "." + action);
    return {};
  }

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
  return std::make_shared<RecordedWindow>(shared_, std::string(label));
}

core::Status RecordingApp::emit(std::string_view event,
                                std::optional<std::string_view> payload_json) {
  if (!is_valid_event_name(event)) {
    return core::Error(
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  std::lock_guard lock(shared_->mutex);
  if (shared_->fail_emit) return core::Error("event emission failed");
  std::optional<std::string> payload;
  if (payload_json) payload = std::string(*payload_json);
  shared_->events.push_back({std::string(event), std::move(payload)});
  return {};
}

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

void RecordingApp::add_window(std::string label, WindowState state) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->host) {
    state.native_handle = shared_->host->add(label, state);
  } else if (!state.native_handle) {
    state.native_handle = platform::WindowHandle{shared_->next_handle};
    shared_->next_handle += 0x10;
  }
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

void RecordingApp::clear_records() {
  std::lock_guard lock(shared_->mutex);
  shared_->actions.clear();
  shared_->events.clear();
}

}  // namespace quillet::shell::sim
