// Whether a process has gone, for tests that end processes.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace quillet::testing_support {

// True when the process no longer exists or only waits, dead, for its parent
// to reap it.
inline bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

}  // namespace quillet::testing_support
