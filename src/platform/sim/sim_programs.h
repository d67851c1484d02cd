// Simulated files and program launches: a set of existing paths, and
// ShellExecuteW calls recorded with a scripted answer per file; a launch that
// succeeds runs the desktop's launch action (which may bring a window forward).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/programs.h"

namespace quillet::platform::sim {

struct Launch {
  std::string file{};
  std::string parameters{};
  std::string directory{};
  std::int32_t show_command = 0;
};

class SimPrograms final : public Programs {
 public:
  // The value ShellExecuteW gives for a file without a scripted answer.
  static constexpr std::uintptr_t launched = 42;

  bool file_exists(std::string_view path) override;
  std::uintptr_t shell_execute(std::string_view file, std::string_view parameters,
                               std::string_view directory, std::int32_t show_command) override;

  void add_file(std::string path);
  void set_answer(std::string file, std::uintptr_t value);
  // Runs after each successful launch, with the file.
  void on_launch(std::function<void(const std::string&)> action);
  std::vector<Launch> launches() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> files_;
  std::map<std::string, std::uintptr_t> answers_;
  std::function<void(const std::string&)> on_launch_;
  std::vector<Launch> launches_;
};

}  // namespace quillet::platform::sim
