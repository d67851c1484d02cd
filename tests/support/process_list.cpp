#include "support/process_list.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/files.h"

namespace quillet::testing_support {

namespace fs = std::filesystem;

std::vector<std::string> processes_naming(const std::string& text) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
    // A process that ends meanwhile fails the read: it is left out.
    auto read = core::read_file(entry->path() / "cmdline");
    if (!read) continue;
    std::string command_line = std::move(*read);
    if (command_line.find(text) == std::string::npos) continue;
    std::replace(command_line.begin(), command_line.end(), '\0', ' ');
    found.push_back(entry->path().filename().string() + ": " + command_line);
  }
  return found;
}

std::vector<std::string> processes_left_naming(const std::string& text,
                                               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!processes_naming(text).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return processes_naming(text);
}

pid_t listed_pid(const std::string& entry) {
  return static_cast<pid_t>(std::atoi(entry.c_str()));
}

}  // namespace quillet::testing_support
