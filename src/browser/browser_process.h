// A browser process started for remote debugging: its standard error is piped
// to us and read until the browser announces its DevTools address ("DevTools
// listening on ws://..."), then drained on a thread of its own so the browser
// never blocks on a full pipe. The browser runs in a process group of its
// own, so that ending it ends its helper processes too, and gets SIGKILL from
// the kernel when the thread that started it ends or this program dies,
// however it dies (its helpers end when it does). Every browser that has not
// been ended is known, so that the program's end can end them all.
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
  // announcement. On failure the process (if started) is ended again; a
  // browser that ended before its announcement is described by the line of
  // its output that explains it (explaining_line).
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

  // Ends every browser started and not yet ended, from any thread, with its
  // process group: SIGTERM, up to `term_wait` for each to exit, then SIGKILL.
  // Their owners still reap them.
  static void end_all_running(std::chrono::milliseconds term_wait);
};

// The address in a line of the browser's standard error that announces it:
// the text after "listening on ", when it starts with "ws" and contains
// "devtools/browser".
std::optional<std::string> announced_devtools_url(std::string_view line);

// Of a browser's output before it ended, the line that says why: a line known
// to explain a failed start (no display, root without --no-sandbox, a profile
// in use), else the first error line that is not known noise (the session
// bus, the zygote's broken pipe), else the last line. Chromium's log prefix
// ("[pid:tid:time:ERROR:file:line] ") is left out. Empty without lines.
std::string explaining_line(const std::vector<std::string>& lines);

}  // namespace quillet::browser
