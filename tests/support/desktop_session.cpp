#include "support/desktop_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// What the session knows of each manager: its program, its command line
// (each loads its default shortcuts and runs without a session manager), where
// its shortcuts come from, the one with Alt that it holds once it has loaded
// them, whether it grabs them through the X input extension rather than with
// core grabs, and what it needs in its configuration folder before it starts
// (nothing for null; false, with the reason, when that cannot be made).
struct ManagerFacts {
  WindowManager manager;
  const char* program;
  std::vector<std::string> (*command)(bool compositor);
  const char* shortcuts_from;
  std::uint32_t held_with_alt;
  bool input_extension_grabs;
  bool (*prepare)(const std::filesystem::path& config, std::string& error) = nullptr;
};

// i3's default configuration as the package installs it, without the programs
// it starts with the session (its configuration wizard, whose window would
// take the focus, the desktop's autostart entries, a screen locker, a network
// applet), which would outlive the session or differ between machines: the
// shortcuts, the bar and its tray stay.
bool write_i3_configuration(const std::filesystem::path& config, std::string& error) {
  std::ifstream defaults("/etc/i3/config");
  if (!defaults) {
    error = "i3's default configuration, /etc/i3/config, cannot be read";
    return false;
  }
  std::filesystem::create_directories(config / "i3");
  std::ofstream out(config / "i3" / "config");
  for (std::string line; std::getline(defaults, line);) {
    if (!line.starts_with("exec ")) out << line << "\n";
  }
  if (!out.flush()) {
    error = "i3's configuration cannot be written";
    return false;
  }
  return true;
}

const ManagerFacts kManagers[] = {
    {WindowManager::xfwm4, "xfwm4",
     [](bool compositor) {
       return std::vector<std::string>{"xfwm4", compositor ? "--compositor=on" : "--compositor=off",
                                       "--vblank=off", "--sm-client-disable"};
     },
     "from its settings daemon, xfconfd, over the session bus", key_symbol::tab, false},
    {WindowManager::openbox, "openbox",
     [](bool) {
       return std::vector<std::string>{"openbox", "--sm-disable"};
     },
     "from /etc/xdg/openbox/rc.xml", key_symbol::tab, false},
    // On the X server the session runs, not as a display server of its own.
    {WindowManager::mutter, "mutter",
     [](bool) {
       return std::vector<std::string>{"mutter", "--x11", "--replace", "--sm-disable"};
     },
     "from its GSettings schemas, org.gnome.desktop.wm.keybindings", key_symbol::tab, true},
    {WindowManager::i3, "i3", [](bool) { return std::vector<std::string>{"i3"}; },
     "from the configuration written from /etc/i3/config", key_symbol::return_key, false,
     write_i3_configuration},
};

// The manager's facts; nothing for none.
const ManagerFacts* facts_of(WindowManager manager) {
  for (const ManagerFacts& facts : kManagers) {
    if (facts.manager == manager) return &facts;
  }
  return nullptr;
}

std::vector<std::string> needed_programs(DesktopOptions options) {
  std::vector<std::string> programs{"Xvfb", "dbus-daemon", "xdotool"};
  if (const ManagerFacts* facts = facts_of(options.manager)) programs.emplace_back(facts->program);
  return programs;
}

// Whether the manager holds its shortcut with Alt, as it does once it has
// loaded its shortcuts.
bool holds_its_shortcuts(const ManagerFacts& facts, const std::string& display, Probe& probe) {
  if (facts.input_extension_grabs) {
    return input_extension_grab_refused(display, facts.held_with_alt, modifier_mask::alt);
  }
  return probe.grab_refused(facts.held_with_alt, modifier_mask::alt);
}

// Waits until the manager runs on the display and holds its shortcuts.
bool wait_for_manager(const std::string& display, const ManagerFacts& facts, std::string& error) {
  Probe probe(display);
  if (!probe.connected()) {
    error = "cannot connect to " + display;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + manager_limit;
  bool runs = false;
  while (std::chrono::steady_clock::now() < deadline) {
    runs = runs || probe.manager_runs();
    // It grabs its shortcuts once it has read them.
    if (runs && holds_its_shortcuts(facts, display, probe)) return true;
    std::this_thread::sleep_for(20ms);
  }
  const std::string name = facts.program;
  error = runs ? name + " runs but holds no keyboard shortcuts (it reads them " +
                     facts.shortcuts_from + ")"
               : name + " did not come up on " + display;
  return false;
}

}  // namespace

std::string_view manager_name(WindowManager manager) {
  const ManagerFacts* facts = facts_of(manager);
  return facts ? facts->program : "none";
}

void PrintTo(WindowManager manager, std::ostream* out) {
  *out << manager_name(manager);
}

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
  const ManagerFacts* facts = facts_of(options.manager);
  if (!facts) return session;
  std::string home = (std::filesystem::temp_directory_path() / "quillet-desktop-XXXXXX").string();
  if (!mkdtemp(home.data())) {
    error = "no home folder for the window manager";
    return nullptr;
  }
  session->home_ = home;
  if (facts->prepare && !facts->prepare(std::filesystem::path(home) / "config", error)) {
    return nullptr;
  }
  // Its settings come from its defaults (xfwm4: through its settings daemon,
  // which the bus starts); what it keeps of its own goes to a home of the
  // session's.
  session->manager_ =
      ChildProcess::start(facts->command(options.compositor),
                          {.environment = {{"DISPLAY", session->display()},
                                           {"DBUS_SESSION_BUS_ADDRESS", bus->address()},
                                           {"HOME", home},
                                           {"XDG_CONFIG_HOME", home + "/config"},
                                           {"XDG_CACHE_HOME", home + "/cache"},
                                           {"XDG_DATA_HOME", home + "/data"},
                                           {"GSETTINGS_BACKEND", "memory"}},
                           .quiet = true});
  if (!session->manager_) {
    error = std::string(facts->program) + " could not be started";
    return nullptr;
  }
  if (!wait_for_manager(session->display(), *facts, error)) return nullptr;
  return session;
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

bool input_extension_grab_refused(const std::string& display, std::uint32_t symbol,
                                  std::uint16_t modifiers) {
  Display* connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  int opcode = 0;
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 0;
  bool refused = false;
  const KeyCode code = XKeysymToKeycode(connection, symbol);
  if (code != 0 && XQueryExtension(connection, "XInputExtension", &opcode, &event, &error) &&
      XIQueryVersion(connection, &major, &minor) == Success) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XIGrabModifiers grabbed{modifiers, 0};
    const Window root = DefaultRootWindow(connection);
    // On the master keyboard, as mutter grabs; let go at once.
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(connection, XIAllMasterDevices, &count);
    for (int i = 0; i < count; ++i) {
      if (devices[i].use != XIMasterKeyboard) continue;
      const int keyboard = devices[i].deviceid;
      if (XIGrabKeycode(connection, keyboard, code, root, XIGrabModeAsync, XIGrabModeAsync, False,
                        &mask, 1, &grabbed) > 0) {
        refused = grabbed.status == BadAccess;
      } else {
        XIUngrabKeycode(connection, keyboard, code, root, 1, &grabbed);
      }
      break;
    }
    if (devices) XIFreeDeviceInfo(devices);
  }
  XCloseDisplay(connection);
  return refused;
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
