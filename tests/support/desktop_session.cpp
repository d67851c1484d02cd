#include "support/desktop_session.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

// Generous: a loaded machine running sanitized builds side by side is slow to
// start the manager and its settings daemon.
constexpr auto manager_limit = std::chrono::seconds(30);

// A connection of the session's own, in XCB alone: each request's error comes
// back to the request, and no error handler of the process is touched (the
// backend under test installs its own).
class Probe {
 public:
  explicit Probe(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
  ~Probe() { xcb_disconnect(connection_); }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool connected() const { return !xcb_connection_has_error(connection_); }
  xcb_window_t root() const {
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }

  // Whether a window manager runs: the root's _NET_SUPPORTING_WM_CHECK names a
  // window that names itself the same way.
  bool manager_runs() {
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const std::optional<xcb_window_t> window = window_property(root(), check);
    return window && window_property(*window, check) == window;
  }

  // Whether our own grab of the key (any key for 0) with the modifiers is
  // refused because another client holds it; it is let go at once, so that
  // no other client meets it.
  bool grab_refused(std::uint32_t symbol, std::uint16_t modifiers) {
    xcb_keycode_t code = XCB_GRAB_ANY;
    if (symbol != 0) {
      const std::optional<xcb_keycode_t> found = keycode_of(symbol);
      if (!found) return false;
      code = *found;
    }
    const xcb_void_cookie_t grab = xcb_grab_key_checked(connection_, 0, root(), modifiers, code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_ungrab_key(connection_, code, root(), modifiers);
    xcb_generic_error_t* error = xcb_request_check(connection_, grab);
    const bool refused = error && error->error_code == XCB_ACCESS;
    std::free(error);
    return refused;
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
  }

  std::optional<xcb_window_t> window_property(xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    std::optional<xcb_window_t> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
      value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return value;
  }

  std::optional<xcb_keycode_t> keycode_of(std::uint32_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (!reply) return std::nullopt;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int per_code = reply->keysyms_per_keycode;
    std::optional<xcb_keycode_t> found;
    for (int code = 0; code < count && !found; ++code) {
      for (int level = 0; level < per_code; ++level) {
        if (symbols[code * per_code + level] == symbol) {
          found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
          break;
        }
      }
    }
    std::free(reply);
    return found;
  }

  xcb_connection_t* connection_;
};

std::vector<std::string> needed_programs(DesktopOptions options) {
  std::vector<std::string> programs{"Xvfb", "dbus-daemon", "xdotool"};
  if (options.window_manager) programs.emplace_back("xfwm4");
  return programs;
}

}  // namespace

std::string DesktopSession::missing_programs(DesktopOptions options) {
  std::string missing;
  for (const std::string& program : needed_programs(options)) {
    if (program_exists(program)) continue;
    if (!missing.empty()) missing += ", ";
    missing += program;
  }
  return missing;
}

std::unique_ptr<DesktopSession> DesktopSession::start(std::string& error, DesktopOptions options) {
  auto session = std::unique_ptr<DesktopSession>(new DesktopSession());
  session->server_ = XvfbServer::start(error);
  if (!session->server_) return nullptr;
  SessionBus* bus = SessionBus::shared(error);
  if (!bus) return nullptr;
  if (!options.window_manager) return session;
  std::string home = (std::filesystem::temp_directory_path() / "quillet-desktop-XXXXXX").string();
  if (!mkdtemp(home.data())) {
    error = "no home folder for the window manager";
    return nullptr;
  }
  session->home_ = home;
  // Its settings come from its settings daemon, which the bus starts; what
  // it keeps of its own goes to a home of the session's.
  session->manager_ =
      ChildProcess::start({"xfwm4", options.compositor ? "--compositor=on" : "--compositor=off",
                           "--vblank=off", "--sm-client-disable"},
                          {.environment = {{"DISPLAY", session->display()},
                                           {"DBUS_SESSION_BUS_ADDRESS", bus->address()},
                                           {"HOME", home},
                                           {"XDG_CONFIG_HOME", home + "/config"},
                                           {"XDG_CACHE_HOME", home + "/cache"},
                                           {"XDG_DATA_HOME", home + "/data"}},
                           .quiet = true});
  if (!session->manager_) {
    error = "xfwm4 could not be started";
    return nullptr;
  }
  if (!session->wait_for_manager(error)) return nullptr;
  return session;
}

bool DesktopSession::wait_for_manager(std::string& error) const {
  Probe probe(display());
  if (!probe.connected()) {
    error = "cannot connect to " + display();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + manager_limit;
  bool runs = false;
  bool holds = false;
  while (std::chrono::steady_clock::now() < deadline) {
    runs = runs || probe.manager_runs();
    // It grabs its shortcuts once it has read them from its settings daemon.
    holds = runs && probe.grab_refused(key_symbol::tab, modifier_mask::alt);
    if (holds) return true;
    std::this_thread::sleep_for(20ms);
  }
  error = runs ? "xfwm4 runs but holds no keyboard shortcuts (it reads them from its settings "
                 "daemon, xfconfd, over the session bus)"
               : "xfwm4 did not come up on " + display();
  return false;
}

DesktopSession::~DesktopSession() {
  manager_.reset();
  server_.reset();
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

Environment DesktopSession::environment() const {
  Environment out{{"DISPLAY", display()}};
  if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    out["DBUS_SESSION_BUS_ADDRESS"] = bus;
  }
  return out;
}

bool DesktopSession::activate(unsigned long window) const {
  const std::string id = std::to_string(window);
  const ChildOptions options{.environment = environment()};
  // Through the manager, as a click would, which names it the active window;
  // the keys go to it once the manager has given it the input focus too.
  if (manager_ && run_command({"xdotool", "windowactivate", "--sync", id}, options).status != 0) {
    return false;
  }
  return run_command({"xdotool", "windowfocus", "--sync", id}, options).status == 0;
}

bool key_grab_refused(const std::string& display, std::uint32_t symbol, std::uint16_t modifiers) {
  Probe probe(display);
  return probe.connected() && probe.grab_refused(symbol, modifiers);
}

std::optional<std::string> release_program(std::string& error) {
  const std::string path = QUILLET_RELEASE_PROGRAM;
  if (::access(path.c_str(), X_OK) == 0) return path;
  error = "the release build's program is missing (" + path +
          "): build it with `cmake --preset release && cmake --build --preset release` "
          "(scripts/test does)";
  return std::nullopt;
}

void DesktopTest::SetUp() {
  const DesktopOptions options = desktop_options();
  if (const std::string missing = DesktopSession::missing_programs(options); !missing.empty()) {
    GTEST_SKIP() << "not installed: " << missing << " (scripts/setup installs them)";
  }
  std::string error;
  session_ = DesktopSession::start(error, options);
  ASSERT_TRUE(session_) << error;
}

}  // namespace quillet::testing_support
