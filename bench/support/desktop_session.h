// A desktop session for the benchmarks of the real program: an Xvfb of its
// own, the process's private session bus (with the accessibility services it
// starts) and xfwm4 with its compositor, managing windows as on a user's
// desktop (but for the accessibility bus, see desktop_session.cpp).
#pragma once

#include <memory>
#include <string>

#include "platform/x11/support/x_server.h"
#include "support/child_process.h"

namespace quillet::bench {

class DesktopSession {
 public:
  // Nothing (with the reason in `error`) when a part is missing or does not come up.
  static std::unique_ptr<DesktopSession> start(std::string& error);
  const std::string& display() const { return server_->display(); }
  testing_support::Environment environment() const { return server_->environment(); }

 private:
  std::unique_ptr<testing_support::XvfbServer> server_;
  std::unique_ptr<testing_support::ChildProcess> manager_;
};

}  // namespace quillet::bench
