// The GTK test client (a window with a text view that writes its text to a file
// on every change) started on a test's X server, its text read back, and the
// keys that reached it. Other clients that write their state the same way
// start through it too.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quillet::testing_support {

class TextClient {
 public:
  // Starts the client (`program`, the text view client when empty) and waits
  // until its window is on screen; nothing (with the reason in `error`) when it
  // does not come up.
  static std::unique_ptr<TextClient> start(const std::string& display, std::string& error,
                                           Environment environment = {}, std::string program = {});
  // The client's top-level X window.
  unsigned long window() const { return window_; }
  int pid() const { return process_->pid(); }
  std::string text() const;
  // Waits until the text equals `expected`; the last text read.
  std::string wait_for_text(const std::string& expected,
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // The names of the keys whose presses reached the client so far ("a",
  // "Return", "Down"), once none has come for `quiet` (the text client's own).
  std::vector<std::string> keys_seen(
      std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

 private:
  TempDir folder_;
  std::unique_ptr<ChildProcess> process_;
  unsigned long window_ = 0;
  std::vector<std::string> keys_;
};

}  // namespace quillet::testing_support
