// A shell backend as the program starts it: it creates the windows, takes the
// program's command handler, and runs the main loop that every window, tray
// and command callback runs on. What runs meanwhile reaches the shell through
// the application handle.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/result.h"
#include "shell/app_handle.h"
#include "shell/command_call.h"
#include "shell/window_config.h"

namespace quillet::shell {

class Shell {
 public:
  virtual ~Shell() = default;

  virtual std::shared_ptr<AppHandle> handle() = 0;
  // Creates the windows, all hidden; fails when one cannot be made.
  virtual core::Status create_windows(std::span<const WindowConfig> windows) = 0;
  // The handler of every page call of a program command (see command_call.h),
  // called on the main thread.
  virtual void set_command_handler(CommandHandler handler) = 0;
  // Runs the main loop on the calling thread until an exit is requested;
  // returns the requested code.
  virtual int run_main_loop() = 0;
  // Lets the tests of a test build run `hook` by name on the main thread
  // (the loopback shell's test channel); other shells ignore it.
  virtual void add_test_hook(std::string name, std::function<void()> hook) {
    (void)name;
    (void)hook;
  }
};

}  // namespace quillet::shell
