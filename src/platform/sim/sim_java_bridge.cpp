/*
 * Answers Java Access Bridge calls from a script held in one shared State. load() hands out a
 * Library that keeps its own reference to that State, so answers set later reach libraries already
 * loaded, and a library may outlive the bridge. Setters, queries and records each take the State's
 * mutex for their whole body, which lets a test script from one thread while another queries.
 */
#include "platform/sim/sim_java_bridge.h"

#include <algorithm>

namespace quillet::platform::sim {

struct SimJavaBridge::State {
  std::mutex mutex;
  bool installed = false;
  std::set<std::string> missing;
  std::set<WindowHandle> java_windows;
  JavaContext focus;
  std::optional<JavaContextInfo> info;
  std::optional<JavaTextRect> caret;
  int loads = 0;
  int windows_run_calls = 0;
  // Handed-out (vm id, context) pairs in order. A vector keeps duplicates, so a context handed out
  // twice must be released twice.
  std::vector<std::pair<std::int32_t, std::int64_t>> outstanding;
};

namespace {

class Library final : public JavaBridgeLibrary {
 public:
  explicit Library(std::shared_ptr<SimJavaBridge::State> state) : state_(std::move(state)) {}

  SysStatus find(std::string_view entry_point) override {
    std::lock_guard lock(state_->mutex);
    // Affects this lookup alone: the other methods answer without checking whether their entry
    // point is missing.
    if (state_->missing.contains(std::string(entry_point))) {
      return SystemError{SimJavaBridge::error_proc_not_found,
                         "The specified procedure could not be found."};
    }
    return {};
  }
  void windows_run() override {
    std::lock_guard lock(state_->mutex);
    ++state_->windows_run_calls;
  }
  bool is_java_window(WindowHandle window) override {
    std::lock_guard lock(state_->mutex);
    return state_->java_windows.contains(window);
  }
  JavaContext context_with_focus(WindowHandle window) override {
    std::lock_guard lock(state_->mutex);
    // A window not registered as Java gets a default JavaContext, and nothing is recorded as
    // handed out.
    if (!state_->java_windows.contains(window)) return {};
    const JavaContext answer = state_->focus;
    // Failed answers and context 0 carry nothing to release, so they leave no entry behind.
    if (answer.result && answer.context != 0) {
      state_->outstanding.emplace_back(answer.vm_id, answer.context);
    }
    return answer;
  }
  // The ids are ignored: whichever context is asked about, the one scripted answer comes back.
  std::optional<JavaContextInfo> context_info(std::int32_t, std::int64_t) override {
    std::lock_guard lock(state_->mutex);
    return state_->info;
  }
  std::optional<JavaTextRect> caret_location(std::int32_t, std::int64_t, std::int32_t) override {
    std::lock_guard lock(state_->mutex);
    return state_->caret;
  }
  void release_java_object(std::int32_t vm_id, std::int64_t context) override {
    std::lock_guard lock(state_->mutex);
    auto& outstanding = state_->outstanding;
    const auto found = std::find(outstanding.begin(), outstanding.end(),
                                 std::pair<std::int32_t, std::int64_t>(vm_id, context));
    // Erases one matching entry. After two hand-outs of (1, 7), one release leaves one (1, 7)
    // outstanding; a pair that was never handed out is ignored.
    if (found != outstanding.end()) outstanding.erase(found);
  }

 private:
  std::shared_ptr<SimJavaBridge::State> state_;
};

}  // namespace

SimJavaBridge::SimJavaBridge() : state_(std::make_shared<State>()) {}

SysResult<std::shared_ptr<JavaBridgeLibrary>> SimJavaBridge::load() {
  std::lock_guard lock(state_->mutex);
  // Counted before the installed check, so failed loads are included in loads().
  ++state_->loads;
  if (!state_->installed) {
    return SystemError{error_mod_not_found, "The specified module could not be found."};
  }
  return std::shared_ptr<JavaBridgeLibrary>(std::make_shared<Library>(state_));
}

// Decides later load() calls; libraries already handed out keep answering.
void SimJavaBridge::set_installed(bool installed) {
  std::lock_guard lock(state_->mutex);
  state_->installed = installed;
}

void SimJavaBridge::remove_entry_point(std::string name) {
  std::lock_guard lock(state_->mutex);
  state_->missing.insert(std::move(name));
}

void SimJavaBridge::add_java_window(WindowHandle window) {
  std::lock_guard lock(state_->mutex);
  state_->java_windows.insert(window);
}

void SimJavaBridge::set_focus_answer(JavaContext answer) {
  std::lock_guard lock(state_->mutex);
  state_->focus = answer;
}

void SimJavaBridge::set_context_info(std::optional<JavaContextInfo> info) {
  std::lock_guard lock(state_->mutex);
  state_->info = std::move(info);
}

void SimJavaBridge::set_caret(std::optional<JavaTextRect> caret) {
  std::lock_guard lock(state_->mutex);
  state_->caret = caret;
}

int SimJavaBridge::loads() const {
  std::lock_guard lock(state_->mutex);
  return state_->loads;
}

int SimJavaBridge::windows_run_calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->windows_run_calls;
}

std::vector<std::pair<std::int32_t, std::int64_t>> SimJavaBridge::unreleased_contexts() const {
  std::lock_guard lock(state_->mutex);
  return state_->outstanding;
}

}  // namespace quillet::platform::sim
