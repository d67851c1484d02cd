// The main loop of the GLib-based shells, on GLib's default context (the one
// GTK and libsoup dispatch on): tasks posted from any thread run on the thread
// that runs the loop, until an exit is requested.
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace quillet::shell::glib {

class GlibMainLoop {
 public:
  GlibMainLoop();
  ~GlibMainLoop();
  GlibMainLoop(const GlibMainLoop&) = delete;
  GlibMainLoop& operator=(const GlibMainLoop&) = delete;

  // Queues the task; false (the task is dropped) once an exit was requested.
  bool post(std::function<void()> task);
  // Ends the loop with the code; the first request wins. Any thread.
  void request_exit(int code);
  // Runs the loop on the calling thread until an exit is requested; the code.
  int run();
  // The requested exit code, none while the loop may still run.
  std::optional<int> exit_code() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillet::shell::glib
