/*
 * Keeps existing paths and launch answers as two independent scripts: shell_execute() does not
 * check whether its file was added. Paths and files are matched by exact string.
 */
#include "platform/sim/sim_programs.h"

#include <utility>

namespace quillet::platform::sim {

bool SimPrograms::file_exists(std::string_view path) {
  std::lock_guard lock(mutex_);
  return files_.contains(std::string(path));
}

std::uintptr_t SimPrograms::shell_execute(std::string_view file, std::string_view parameters,
                                          std::string_view directory, std::int32_t show_command) {
  std::function<void(const std::string&)> action;
  std::uintptr_t value = launched;
  {
    std::lock_guard lock(mutex_);
    launches_.push_back(
        {std::string(file), std::string(parameters), std::string(directory), show_command});
    if (const auto found = answers_.find(std::string(file)); found != answers_.end()) {
      value = found->second;
    }
    // Copied under the lock but run after its release, so the action can call back into this
    // object, for instance launches(), without deadlocking.
    action = on_launch_;
  }
  // ShellExecuteW reports success with values above 32. A scripted 2 is recorded and returned
  // without running the action; the default 42 runs it.
  if (value > 32 && action) action(std::string(file));
  return value;
}

void SimPrograms::add_file(std::string path) {
  std::lock_guard lock(mutex_);
  files_.insert(std::move(path));
}

void SimPrograms::set_answer(std::string file, std::uintptr_t value) {
  std::lock_guard lock(mutex_);
  answers_[std::move(file)] = value;
}

void SimPrograms::on_launch(std::function<void(const std::string&)> action) {
  std::lock_guard lock(mutex_);
  on_launch_ = std::move(action);
}

std::vector<Launch> SimPrograms::launches() const {
  std::lock_guard lock(mutex_);
  return launches_;
}

}  // namespace quillet::platform::sim
