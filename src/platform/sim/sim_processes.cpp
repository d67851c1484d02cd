/*
 * Stands in for starting programs: no process is created. Detached starts, captured runs and
 * folder openings all go through start(), which records the request and then decides whether it
 * fails. Scripts and records share one mutex, and scripted failures and outputs are looked up by
 * the exact program string.
 */
#include "platform/sim/sim_processes.h"

#include <utility>

namespace quillet::platform::sim {

SimProcesses::SimProcesses() : executable_("/opt/quillet/quillet") {}

SysResult<std::filesystem::path> SimProcesses::current_executable() {
  std::lock_guard lock(mutex_);
  if (!executable_) return SystemError{2, "No such file or directory (os error 2)"};
  return *executable_;
}

SysStatus SimProcesses::start(ProcessStart::Kind kind, const std::filesystem::path& program,
                              std::span<const std::string> args) {
  std::lock_guard lock(mutex_);
  // Recorded before the failure check, so a refused start still shows up in starts(). The
  // arguments are copied because the span belongs to the caller.
  starts_.push_back({kind, program.string(), {args.begin(), args.end()}});
  if (failing_.contains(program.string())) {
    return SystemError{2, "No such file or directory (os error 2)"};
  }
  return {};
}

SysStatus SimProcesses::spawn_detached(const std::filesystem::path& program,
                                       std::span<const std::string> args) {
  return start(ProcessStart::Kind::detached, program, args);
}

SysResult<CapturedOutput> SimProcesses::run_captured(const std::filesystem::path& program,
                                                     std::span<const std::string> args) {
  // start() locks and releases the mutex itself. Taking the lock before this call would deadlock,
  // as std::mutex is not recursive.
  if (SysStatus started = start(ProcessStart::Kind::captured, program, args); !started) {
    return started.error();
  }
  std::lock_guard lock(mutex_);
  const auto found = outputs_.find(program.string());
  // A program without scripted output still succeeds, with a default CapturedOutput.
  return found == outputs_.end() ? CapturedOutput{} : found->second;
}

SysStatus SimProcesses::open_folder(const std::filesystem::path& folder) {
  const std::string argument = folder.string();
  // The recorded program is the fixed name "file manager" with the folder as its one argument, so
  // fail_start("file manager") makes folder openings fail.
  return start(ProcessStart::Kind::folder, "file manager",
               std::span<const std::string>(&argument, 1));
}

void SimProcesses::set_executable(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(mutex_);
  executable_ = std::move(path);
}

void SimProcesses::fail_start(std::string program) {
  std::lock_guard lock(mutex_);
  failing_.insert(std::move(program));
}

void SimProcesses::set_output(std::string program, CapturedOutput output) {
  std::lock_guard lock(mutex_);
  outputs_[std::move(program)] = std::move(output);
}

std::vector<ProcessStart> SimProcesses::starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

}  // namespace quillet::platform::sim
