// An Xvfb server of a test's own, on a display number the server picks itself
// (so tests running side by side never meet), with the keyboard layout set by
// setxkbmap, and a session bus for the tests that need one. The desktop session
// (desktop_session.h) puts them together with a window manager. `XServerTest`
// starts the server for each test and skips the test only when Xvfb is not
// installed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace quillet::testing_support {

class XvfbServer {
 public:
  // Starts Xvfb; nothing (with the reason in `error`) when it does not come up.
  static std::unique_ptr<XvfbServer> start(std::string& error);
  const std::string& display() const { return display_; }
  // The environment that points a program at this server.
  Environment environment() const { return {{"DISPLAY", display_}}; }
  // setxkbmap with these arguments ("de", or "-layout us,de"); false when it failed.
  bool set_layout(const std::vector<std::string>& arguments) const;

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string display_;
};

// A private session bus (dbus-daemon) for this test process, started at the first
// call and ended with the process, as `dbus-run-session` would give it: this
// process and the programs it starts use its address from then on, and the
// services it starts end with it. (One bus per process, since the D-Bus library
// keeps its first session connection for the life of the process.)
// Its services keep their sockets in a runtime folder of the bus's own, so that
// tests running side by side do not share the accessibility bus, and their
// settings (the window manager's settings daemon) under it too.
class SessionBus {
 public:
  // The process's bus; nothing (with the reason in `error`) when it cannot start.
  static SessionBus* shared(std::string& error);
  ~SessionBus();
  const std::string& address() const { return address_; }

 private:
  std::string runtime_folder_;
  std::unique_ptr<ChildProcess> process_;
  std::string address_;
};

class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const std::string& display() const { return server_->display(); }
  XvfbServer& server() { return *server_; }

 private:
  std::unique_ptr<XvfbServer> server_;
};

}  // namespace quillet::testing_support
