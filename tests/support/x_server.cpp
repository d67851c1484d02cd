/*
 * Starts the helper programs for X11 tests, an Xvfb server and a D-Bus session bus, and learns
 * from each where it can be reached. Both are told to print that on a numbered descriptor, which
 * is read through a pipe with a time limit. The server belongs to its caller, while the bus is
 * kept in a static and announced through this process's environment.
 */
#include "support/x_server.h"

#include <cstdlib>
#include <filesystem>

namespace quillet::testing_support {
namespace {

// Passed to the program as an argument and to ChildProcess as the pipe's end; the two must agree.
// It is the first number after the standard streams.
constexpr int display_descriptor = 3;
constexpr auto start_limit = std::chrono::seconds(10);

// The programs end their answer with a newline: "99\n" becomes "99", and from that the display
// ":99".
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& error) {
  auto server = std::unique_ptr<XvfbServer>(new XvfbServer());
  // -noreset: the server keeps its state (the layout) when its last client goes.
  server->process_ =
      ChildProcess::start({"Xvfb", "-displayfd", std::to_string(display_descriptor), "-screen", "0",
                           "1280x800x24", "-nolisten", "tcp", "-noreset"},
                          // Quiet: it reports each display number it finds taken.
                          {.quiet = true, .pipe_to_descriptor = display_descriptor});
  if (!server->process_) {
    error = "Xvfb could not be started";
    return nullptr;
  }
  const std::string number = trimmed(server->process_->read_from_pipe(start_limit));
  if (number.empty()) {
    error = "Xvfb did not report its display";
    return nullptr;
  }
  server->display_ = ":" + number;
  return server;
}

// The arguments follow the display, so {"-layout", "us,de"} on display :99 runs "setxkbmap
// -display :99 -layout us,de".
bool XvfbServer::set_layout(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"setxkbmap", "-display", display_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_command(argv).status == 0;
}

SessionBus* SessionBus::shared(std::string& error) {
  static std::unique_ptr<SessionBus> bus;
  // The static is filled only after a complete start, so a call after a failure tries again.
  if (bus) return bus.get();
  auto started = std::unique_ptr<SessionBus>(new SessionBus());
  // The bus's services (the accessibility bus among them) put their sockets
  // under XDG_RUNTIME_DIR; a folder per process keeps parallel tests apart.
  std::string folder = (std::filesystem::temp_directory_path() / "quillet-bus-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so folder holds the real name afterwards.
  if (mkdtemp(folder.data()) == nullptr) {
    error = "no runtime folder for the session bus";
    return nullptr;
  }
  // Stored before the daemon starts, so that the destructor removes the folder on the early
  // returns below as well.
  started->runtime_folder_ = folder;
  // Set before the start so that the daemon inherits it.
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  // The services the bus starts read and write their settings in that folder,
  // never in the user's own.
  started->process_ = ChildProcess::start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                           "--print-address=" + std::to_string(display_descriptor)},
                                          {.environment = {{"XDG_CONFIG_HOME", folder + "/config"},
                                                           {"XDG_CACHE_HOME", folder + "/cache"},
                                                           {"XDG_DATA_HOME", folder + "/data"}},
                                           .quiet = true,
                                           .pipe_to_descriptor = display_descriptor});
  if (!started->process_) {
    error = "dbus-daemon could not be started";
    return nullptr;
  }
  started->address_ = trimmed(started->process_->read_from_pipe(start_limit));
  if (started->address_.empty()) {
    error = "dbus-daemon did not report its address";
    return nullptr;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", started->address_.c_str(), 1);
  bus = std::move(started);
  return bus.get();
}

SessionBus::~SessionBus() {
  // The daemon goes first, as its services keep their sockets in the folder removed next.
  process_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(runtime_folder_, ignored);
}

void XServerTest::SetUp() {
  // A skip, like a failed assertion in SetUp, keeps the test body from running, so display() and
  // server() are not reached there with an empty server_.
  if (!program_exists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
  std::string error;
  server_ = XvfbServer::start(error);
  ASSERT_TRUE(server_) << error;
}

}  // namespace quillet::testing_support
