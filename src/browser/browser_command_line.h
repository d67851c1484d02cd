// The arguments a browser is started with for an automation run: the standard
// automation flags, DevTools over the pipe the browser inherits (no port: no
// other program can reach it), the profile folder, the window size, the
// headless flags, and any extra flags last.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillet::browser {

struct CommandLineOptions {
  std::filesystem::path profile_dir;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool headless = false;
  std::vector<std::string> extra_flags{};
};

std::vector<std::string> browser_arguments(const CommandLineOptions& options);

}  // namespace quillet::browser
