// A desktop session for tests, as a user's X11 desktop gives one: an Xvfb on a
// free display, the session bus that `dbus-run-session` would give (the
// accessibility bus starts on it when asked), and a window manager that loads
// its default keyboard shortcuts and grabs them (Alt+Tab and the like), as
// every desktop's does: xfwm4 (Xfce's, which reads them from its settings
// daemon over that bus), openbox (from its configuration file), mutter
// (GNOME's, run as an X11 window and compositing manager, from its GSettings
// schemas; it grabs through the X input extension and fetches every new
// CLIPBOARD at once, as its clipboard manager) or i3 (a tiling manager, from
// its default configuration, with its bar and the bar's system tray). The
// session is up once the manager runs and holds its shortcuts.
//
// Programs started in it get `environment()`; the program under test is the
// release build's (`release_program`), as it ships: sanitizer builds hide
// signal and timing faults. `DesktopTest` starts a session per test and skips
// only when the session's programs are not installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/x_server.h"

namespace quillet::testing_support {

enum class WindowManager { none, xfwm4, openbox, mutter, i3 };

// The managers of the desktops the program runs on, for a table of cases that
// runs a test under each of them.
inline constexpr WindowManager kDesktopManagers[] = {WindowManager::xfwm4, WindowManager::openbox,
                                                     WindowManager::mutter, WindowManager::i3};

// "xfwm4", "openbox", "mutter", "i3", or "none".
std::string_view manager_name(WindowManager manager);
void PrintTo(WindowManager manager, std::ostream* out);

struct DesktopOptions {
  // None only for a case that shows what a bare X server does.
  WindowManager manager = WindowManager::xfwm4;
  // xfwm4's compositor (for tests of shadows and transparency). Mutter always
  // composites; openbox and i3 never do.
  bool compositor = false;
};

class DesktopSession {
 public:
  // Nothing (with the reason in `error`) when the session does not come up.
  static std::unique_ptr<DesktopSession> start(std::string& error, DesktopOptions options = {});
  // The programs a session needs that are missing here, or "" when none is.
  static std::string missing_programs(DesktopOptions options = {});
  ~DesktopSession();

  const std::string& display() const { return server_->display(); }
  XvfbServer& server() { return *server_; }
  // The environment that puts a program in this session.
  Environment environment() const;
  // Makes the window (a client's top-level window) the active one, as a click
  // on it would, and waits until it has the focus; false when it did not get it.
  bool activate(unsigned long window) const;

 private:
  DesktopSession() = default;

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ChildProcess> manager_;
  std::string home_;
};

// Key symbols and modifier masks as the X protocol names them.
namespace key_symbol {
inline constexpr std::uint32_t any = 0;
inline constexpr std::uint32_t tab = 0xff09;
inline constexpr std::uint32_t return_key = 0xff0d;
}  // namespace key_symbol
namespace modifier_mask {
inline constexpr std::uint16_t none = 0;
inline constexpr std::uint16_t alt = 1 << 3;  // Mod1
inline constexpr std::uint16_t any = 1 << 15;
}  // namespace modifier_mask

// Whether a passive grab of the key with exactly these modifiers, made from a
// connection of its own and let go at once, is refused on the display because
// another client holds it.
bool key_grab_refused(const std::string& display, std::uint32_t symbol, std::uint16_t modifiers);
// The same through the X input extension, whose grabs a core grab never meets
// (mutter holds its shortcuts so).
bool input_extension_grab_refused(const std::string& display, std::uint32_t symbol,
                                  std::uint16_t modifiers);

// The release build's program (the `release` preset's, or this build's own
// when it is optimised); nothing (with the reason in `error`) when it has not
// been built. A test that runs the program fails then: it never skips.
std::optional<std::string> release_program(std::string& error);

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  virtual DesktopOptions desktop_options() const { return {}; }
  const std::string& display() const { return session_->display(); }
  DesktopSession& session() { return *session_; }
  XvfbServer& server() { return session_->server(); }

 private:
  std::unique_ptr<DesktopSession> session_;
};

}  // namespace quillet::testing_support
