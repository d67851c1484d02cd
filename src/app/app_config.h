// The application's configuration as the shell receives it at start: the
// program's identity and its five windows (all created hidden and frameless,
// with the program's icon; the native side and the pages show them).
#pragma once

#include <string>
#include <vector>

#include "shell/window_config.h"

namespace quillet::app {

struct AppConfig {
  std::string product_name{};
  std::string version{};
  std::string identifier{};
  std::vector<shell::WindowConfig> windows{};
};

// "Varnel Quillet", the program's version, "com.quillet.app", and the windows
// "main", "popup", "genius-builder", "context-menu" and "capslock-indicator".
AppConfig app_config();

}  // namespace quillet::app
