/*
 * Runs GLib's default main loop and hands it tasks from other threads. The exit code, guarded by
 * the state's mutex, also marks that an exit was requested. From then on post refuses tasks, and
 * run returns the code.
 */
#include "shell/glib/glib_main_loop.h"

#include <glib.h>

#include <mutex>

namespace quillet::shell::glib {
namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

struct GlibMainLoop::State {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  mutable std::mutex mutex;
  std::optional<int> exit_code;
  ~State() { g_main_loop_unref(loop); }
};

GlibMainLoop::GlibMainLoop() : state_(std::make_unique<State>()) {}
GlibMainLoop::~GlibMainLoop() = default;

// GLib runs the task before post returns when the calling thread already owns the context. The
// lock is released first so that such a task can itself call post or request_exit.
bool GlibMainLoop::post(std::function<void()> task) {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->exit_code) return false;
  }
  g_main_context_invoke_full(g_main_loop_get_context(state_->loop), G_PRIORITY_DEFAULT, run_task,
                             new std::function<void()>(std::move(task)), delete_task);
  return true;
}

void GlibMainLoop::request_exit(int code) {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->exit_code) return;
    state_->exit_code = code;
  }
  g_main_loop_quit(state_->loop);
}

int GlibMainLoop::run() {
  {
    const std::lock_guard lock(state_->mutex);
    // Caught here because g_main_loop_run would start despite an earlier quit.
    if (state_->exit_code) return *state_->exit_code;
  }
  g_main_loop_run(state_->loop);
  const std::lock_guard lock(state_->mutex);
  return state_->exit_code.value_or(0);
}

std::optional<int> GlibMainLoop::exit_code() const {
  const std::lock_guard lock(state_->mutex);
  return state_->exit_code;
}

}  // namespace quillet::shell::glib
