// Running GTK work on the main thread: the shell's handle may be used from any
// thread, GTK only from the one that runs the main loop.
#pragma once

#include <functional>
#include <thread>

#include "shell/glib/glib_main_loop.h"

namespace quillet::shell::gtk {

class MainThread {
 public:
  // The calling thread becomes the main thread.
  explicit MainThread(glib::GlibMainLoop& loop) : loop_(loop) {}

  bool is_current() const { return std::this_thread::get_id() == id_; }
  // Runs the task now on the main thread, else posts it there; false when it
  // was dropped (the loop has ended).
  bool run(std::function<void()> task) {
    if (is_current()) {
      task();
      return true;
    }
    return loop_.post(std::move(task));
  }
  glib::GlibMainLoop& loop() { return loop_; }

 private:
  glib::GlibMainLoop& loop_;
  const std::thread::id id_ = std::this_thread::get_id();
};

}  // namespace quillet::shell::gtk
