// What the application handles of the shells whose windows show pages share:
// their windows by label, and events sent to the pages as the bridge's event
// messages. A shell adds its windows and delivers a message to the pages of one
// window, or of every window.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.h"
#include "shell/bridge/messages.h"

namespace quillet::shell::bridge {

template <class Window>
class PageWindowsApp : public AppHandle {
 public:
  std::shared_ptr<AppWindow> window(std::string_view label) override { return find(label); }

  core::Status emit(std::string_view event, std::optional<std::string_view> payload_json) override {
    return send_event(std::nullopt, event, payload_json);
  }

  core::Status emit_to(std::string_view label, std::string_view event,
                       std::optional<std::string_view> payload_json) override {
    return send_event(std::string(label), event, payload_json);
  }

 protected:
  // Hands the message to the pages of the window with the label, or of every
  // window when none; any thread. Fails when the application has ended.
  virtual core::Status deliver(std::optional<std::string> label, std::string message) = 0;

  void add(std::shared_ptr<Window> window) {
    const std::lock_guard lock(mutex_);
    std::string label = window->label();
    windows_[std::move(label)] = std::move(window);
  }

  std::shared_ptr<Window> find(std::string_view label) const {
    const std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
  }

  // The window with the label, or every window when none.
  std::vector<std::shared_ptr<Window>> windows(const std::optional<std::string>& label = {}) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Window>> found;
    for (const auto& [window_label, window] : windows_) {
      if (!label || *label == window_label) found.push_back(window);
    }
    return found;
  }

 private:
  core::Status send_event(std::optional<std::string> label, std::string_view event,
                          std::optional<std::string_view> payload_json) {
    if (!is_valid_event_name(event)) {
      return core::Error("Invalid event name: " + std::string(event));
    }
    return deliver(std::move(label), event_message(event, payload_json));
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
};

}  // namespace quillet::shell::bridge
