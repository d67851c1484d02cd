// A browser process started for remote debugging over a pipe: it gets the
// two ends of its DevTools pipe as its descriptors 3 and 4 (see
// devtools_pipe.h), and its standard output and error are piped to us and
// read on a thread of its own, so the browser never blocks on a full pipe;
// the lines that may explain a failed start are kept. The browser runs in a
// process group of its own, so that ending it ends its helper processes too,
// and gets SIGKILL from the kernel when the thread that started it ends or
// this program dies, however it dies (its helpers end when it does). Every
// browser that has not been ended is known, so that the program's end can end
// them all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/descriptor.h"
#include "core/result.h"

namespace quillet::browser {

class BrowserProcess {
 public:
  struct Started;

  // Starts `executable` with `arguments`.
  static core::Result<Started> start(const std::string& executable,
                                     const std::vector<std::string>& arguments);

  virtual ~BrowserProcess() = default;

  virtual pid_t pid() const = 0;

  // Of what the browser wrote, the line that explains why it ended
  // (explaining_line), once its output has ended or `limit` has passed.
  virtual std::string ending_explanation(std::chrono::milliseconds limit) = 0;

  // Ends the browser and its process group: it gets `grace` to exit by itself
  // (after a close request), then SIGTERM, then SIGKILL; it is reaped before
  // this returns. Ending twice does nothing more.
  virtual void end(std::chrono::milliseconds grace) = 0;

  // Ends every browser started and not yet ended, from any thread, with its
  // process group: SIGTERM, up to `term_wait` for each to exit, then SIGKILL.
  // Their owners still reap them.
  static void end_all_running(std::chrono::milliseconds term_wait);
};

struct BrowserProcess::Started {
  std::unique_ptr<BrowserProcess> process;
  // Our ends of the DevTools pipe.
  core::Descriptor to_browser;
  core::Descriptor from_browser;
};

// Of a browser's output before it ended, the line that says why: a line known
// to explain a failed start (no display, root without --no-sandbox, a profile
// in use), else the first error line that is not known noise (the session
// bus, the zygote's broken pipe), else the last line. Chromium's log prefix
// ("[pid:tid:time:ERROR:file:line] ") is left out. Empty without lines.
std::string explaining_line(const std::vector<std::string>& lines);

}  // namespace quillet::browser
