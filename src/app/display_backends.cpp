/*
 * Picks the shell and the desktop as a pair and hands both to the caller. The loopback option is
 * tested first, so it works without a display and also wins when DISPLAY is set. Otherwise the X
 * desktop is opened first, then its shutdown step is added, then the windows' shell is started; a
 * failure on the way gives nothing.
 */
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

namespace quillet::app {
namespace {

constexpr std::chrono::milliseconds kClipboardHandOver{1000};

// A variable set to an empty string counts as not set.
bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

std::string cannot_use_display(const std::string& display, const platform::SystemError& error) {
  const std::string named = "\"" + core::escaped_for_log(display) + "\"";
  if (platform::x11::X11Desktop::cannot_connect(error)) {
    return "Cannot open the X display " + named +
           ": no X server answers there, or it does not let this user in";
  }
  return "Cannot use the X display " + named + ": " + error.message;
}

std::optional<DisplayBackends> display_backends(const std::vector<std::string>& args,
                                                ShutdownSteps& steps) {
  if (std::unique_ptr<shell::loopback::LoopbackShell> loopback = loopback_shell(args)) {
    auto desktop = std::make_unique<platform::sim::SimDesktop>();
    // The shell is given the desktop before both are moved into the result; moving the owning
    // pointers leaves the objects at their addresses.
    loopback->attach_desktop(*desktop);
    return DisplayBackends{std::move(loopback), std::move(desktop), {}, nullptr, false};
  }
  if (!set("DISPLAY")) {
    core::log_err(core::LogTag::startup,
                  set("WAYLAND_DISPLAY")
                      ? "Wayland is not supported: run Quillet in an X11 session (DISPLAY is not "
                        "set)"
                      : "No display: DISPLAY is not set. Run Quillet in an X11 session, or with " +
                            std::string(kLoopbackUiOption) + " to serve its pages for a browser");
    return std::nullopt;
  }
  // The check above rules out null here, which a string must not be built from.
  const std::string display = std::getenv("DISPLAY");
  platform::SysResult<std::unique_ptr<platform::x11::X11Desktop>> desktop =
      platform::x11::X11Desktop::open(display);
  if (!desktop) {
    core::log_err(core::LogTag::startup, cannot_use_display(display, desktop.error()));
    return std::nullopt;
  }
  // Taken while the result still owns the desktop: it stays usable below, where the ownership
  // moves into the backends in the same list that asks for the expansion workers.
  platform::x11::X11Desktop* x11 = desktop.value().get();
  steps.add("X11 desktop", [x11] { x11->shut_down(kClipboardHandOver); });
  std::unique_ptr<shell::Shell> shell = display_shell();
  if (!shell) return std::nullopt;
  DisplayBackends backends{std::move(shell), std::move(desktop).value(), cursor_restorer_command(),
                           &x11->expansion_workers()};
  backends.display = display;
  return backends;
}

}  // namespace quillet::app
