// Scripted Java Access Bridge: whether the library loads, which entry points are
// missing, which windows are Java windows, and the answers for the focused
// context, its information and its caret; records Windows_run calls and the
// contexts handed out and released.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/java_access_bridge.h"

namespace quillet::platform::sim {

class SimJavaBridge final : public JavaAccessBridge {
 public:
  static constexpr std::uint32_t error_mod_not_found = 126;
  static constexpr std::uint32_t error_proc_not_found = 127;
  // The scripted answers, shared with the libraries handed out.
  struct State;

  SimJavaBridge();

  SysResult<std::shared_ptr<JavaBridgeLibrary>> load() override;

  // Scripting.
  void set_installed(bool installed);
  void remove_entry_point(std::string name);
  void add_java_window(WindowHandle window);
  // The focused context's answer; vm id and context are handed out when
  // `result` is true and the context is not 0.
  void set_focus_answer(JavaContext answer);
  void set_context_info(std::optional<JavaContextInfo> info);
  void set_caret(std::optional<JavaTextRect> caret);

  // Records.
  int loads() const;
  int windows_run_calls() const;
  // Contexts handed out by context_with_focus and not yet released.
  std::vector<std::pair<std::int32_t, std::int64_t>> unreleased_contexts() const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillet::platform::sim
