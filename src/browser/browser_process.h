// A browser process started for remote debugging: its standard error is piped
// to us and read until the browser announces its DevTools address ("DevTools
// listening on ws://..."), then drained on a thread of its own so the browser
// never blocks on a full pipe. The browser runs in a process group of its
// own, so that ending it ends its helper processes too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillet::browser {

class BrowserProcess {
 public:
  // Starts `executable` with `arguments` and waits up to `timeout` for the
  // announcement. On failure the process (if started) is ended again.
  static core::Result<std::unique_ptr<BrowserProcess>> start(
      const std::string& executable, const std::vector<std::string>& arguments,
      std::chrono::milliseconds timeout);

  virtual ~BrowserProcess() = default;

  virtual const std::string& devtools_url() const = 0;
  virtual pid_t pid() const = 0;

  // Ends the browser and its process group: it gets `grace` to exit by itself
  // (after a close request), then SIGTERM, then SIGKILL; it is reaped before
  // this returns. Ending twice does nothing more.
  virtual void end(std::chrono::milliseconds grace) = 0;
};

// The address in a line of the browser's standard error that announces it:
// the text after "listening on ", when it starts with "ws" and contains
// "devtools/browser".
std::optional<std::string> announced_devtools_url(std::string_view line);

}  // namespace quillet::browser
