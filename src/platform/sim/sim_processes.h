// Simulated program starts: every start recorded with its arguments, scripted
// output per program for run_captured, and injected failures (the executable
// not found, a program that cannot be started).
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace quillet::platform::sim {

struct ProcessStart {
  enum class Kind { detached, captured, folder };
  Kind kind = Kind::detached;
  std::string program{};
  std::vector<std::string> args{};
  friend bool operator==(const ProcessStart&, const ProcessStart&) = default;
};

class SimProcesses final : public Processes {
 public:
  SimProcesses();

  SysResult<std::filesystem::path> current_executable() override;
  SysStatus spawn_detached(const std::filesystem::path& program,
                           std::span<const std::string> args) override;
  SysResult<CapturedOutput> run_captured(const std::filesystem::path& program,
                                         std::span<const std::string> args) override;
  SysStatus open_folder(const std::filesystem::path& folder) override;

  // Scripting. The executable is "/opt/quillet/quillet" at first; none makes
  // current_executable fail.
  void set_executable(std::optional<std::filesystem::path> path);
  // Starting the program fails with "No such file or directory (os error 2)".
  void fail_start(std::string program);
  void set_output(std::string program, CapturedOutput output);

  // Records, in order; failed starts included.
  std::vector<ProcessStart> starts() const;

 private:
  SysStatus start(ProcessStart::Kind kind, const std::filesystem::path& program,
                  std::span<const std::string> args);

  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> executable_;
  std::set<std::string> failing_;
  std::map<std::string, CapturedOutput> outputs_;
  std::vector<ProcessStart> starts_;
};

}  // namespace quillet::platform::sim
