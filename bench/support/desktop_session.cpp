#include "support/desktop_session.h"

#include <chrono>
#include <thread>

#include "platform/x11/support/window_watch.h"

namespace quillet::bench {

using testing_support::ChildProcess;

std::unique_ptr<DesktopSession> DesktopSession::start(std::string& error) {
  for (const char* program : {"Xvfb", "xfwm4", "dbus-daemon"}) {
    if (!testing_support::program_exists(program)) {
      error = std::string(program) + " is not installed (scripts/setup installs it)";
      return nullptr;
    }
  }
  if (!testing_support::SessionBus::shared(error)) return nullptr;
  auto session = std::unique_ptr<DesktopSession>(new DesktopSession());
  session->server_ = testing_support::XvfbServer::start(error);
  if (!session->server_) return nullptr;
  // The manager stays off the accessibility bus: the caret lookup asks every
  // application there, and xfwm4 leaves such calls unanswered until their
  // time limit, seconds that a measure of the program would carry.
  testing_support::Environment manager = session->environment();
  manager["NO_AT_BRIDGE"] = "1";
  session->manager_ =
      ChildProcess::start({"xfwm4", "--compositor=on", "--vblank=off", "--sm-client-disable"},
                          {.environment = manager, .quiet = true});
  const std::unique_ptr<testing_support::WindowWatch> watch =
      testing_support::WindowWatch::open(session->display(), error);
  if (!session->manager_ || !watch) {
    if (error.empty()) error = "xfwm4 could not be started";
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!watch->window_manager_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      error = "xfwm4 did not come up";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return session;
}

}  // namespace quillet::bench
