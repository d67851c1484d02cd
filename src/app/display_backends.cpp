#include "app/display_backends.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/cursor_restorer.h"
#include "app/display_shell.h"
#include "app/shell_choice.h"
#include "core/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/x11/x11_desktop.h"
#include "shell/sim/sim_shell.h"

namespace quillet::app {
namespace {

constexpr std::chrono::milliseconds kClipboardHandOver{1000};

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

std::optional<DisplayBackends> display_backends(const std::vector<std::string>& args,
                                                ShutdownSteps& steps) {
  if (std::unique_ptr<shell::loopback::LoopbackShell> loopback = loopback_shell(args)) {
    auto desktop = std::make_unique<platform::sim::SimDesktop>();
    loopback->attach_desktop(*desktop);
    return DisplayBackends{std::move(loopback), std::move(desktop), {}, nullptr, false};
  }
  if (!set("DISPLAY")) {
    if (set("WAYLAND_DISPLAY")) {
      core::log_err(core::LogTag::startup,
                    "Wayland is not supported: run Quillet in an X11 session (DISPLAY is not set)");
      return std::nullopt;
    }
    return DisplayBackends{std::make_unique<shell::sim::SimShell>(),
                           std::make_unique<platform::sim::SimDesktop>(),
                           {},
                           nullptr,
                           false};
  }
  platform::SysResult<std::unique_ptr<platform::x11::X11Desktop>> desktop =
      platform::x11::X11Desktop::open("");
  if (!desktop) {
    core::log_err(core::LogTag::startup, "Cannot use the X display: " + desktop.error().message +
                                             " (" + std::to_string(desktop.error().code) + ")");
    return std::nullopt;
  }
  platform::x11::X11Desktop* x11 = desktop.value().get();
  steps.add("X11 desktop", [x11] { x11->shut_down(kClipboardHandOver); });
  std::unique_ptr<shell::Shell> shell = display_shell();
  if (!shell) return std::nullopt;
  return DisplayBackends{std::move(shell), std::move(desktop).value(), cursor_restorer_command(),
                         &x11->expansion_workers()};
}

}  // namespace quillet::app
