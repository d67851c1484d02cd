// The DevTools client's browser: a launched browser process with its DevTools
// connection over the browser's pipe. Launching starts the executable and
// waits, within the launch timeout, until it answers there; pages are opened
// as new targets. Destroying it closes the connection and ends the browser
// process with its helpers, whether or not a close request was sent first.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "browser/devtools_page.h"
#include "core/result.h"

namespace quillet::browser {

struct LaunchSettings {
  std::string executable;
  std::vector<std::string> arguments;
  std::chrono::milliseconds launch_timeout{20'000};
  std::chrono::milliseconds request_timeout{30'000};
};

class DevToolsBrowser {
 public:
  static core::Result<std::unique_ptr<DevToolsBrowser>> launch(const LaunchSettings& settings);

  virtual ~DevToolsBrowser() = default;

  // Opens a new blank page ("Target.createTarget") and attaches to it.
  virtual core::Result<std::unique_ptr<DevToolsPage>> new_page() = 0;
  // Asks the browser to close ("Browser.close") and waits for its reply.
  virtual core::Status close() = 0;
};

}  // namespace quillet::browser
