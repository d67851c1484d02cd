/*
 * Sets up the surroundings a GTK test runs in and drives its main loop by hand. Starting brings up
 * the X server, then the session bus, then a temporary home, and publishes them through the
 * process's environment, so it must come before GLib or GTK first reads those variables. The drag
 * helper sends real pointer input through xdotool and pumps the loop between steps so the windows
 * can react.
 */
#include "shell/gtk/support/gtk_environment.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/child_process.h"

// GTK, GLib and WebKit keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgtk-3\nleak:libgdk-3\nleak:libwebkit2gtk\nleak:libjavascriptcoregtk\n"
         "leak:libglib-2.0\nleak:libgobject-2.0\nleak:libgio-2.0\nleak:libfontconfig\n"
         "leak:libpango\nleak:libcairo\nleak:libayatana\nleak:libdbusmenu\nleak:libatk\n"
         "leak:libgdk_pixbuf\nleak:libharfbuzz\nleak:libdbus-1\n";
}

namespace quillet::testing_support {

std::unique_ptr<GtkEnvironment> GtkEnvironment::start(std::string& error) {
  auto environment = std::unique_ptr<GtkEnvironment>(new GtkEnvironment());
  environment->server_ = XvfbServer::start(error);
  if (!environment->server_) {
    error = "Xvfb cannot run here: " + error;
    return nullptr;
  }
  if (!SessionBus::shared(error)) {
    error = "no session bus: " + error;
    return nullptr;
  }
  // The test's bus ends before the process does. GLib's settings (the file
  // chooser's) are kept in memory: dconf's connection to the bus would end
  // the process when the bus goes.
  setenv("GSETTINGS_BACKEND", "memory", 1);
  std::string home = (std::filesystem::temp_directory_path() / "quillet-gtk-XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in place, so from here on home holds the real path.
  if (!mkdtemp(home.data())) {
    error = "no temporary folder";
    return nullptr;
  }
  // Set only once the folder exists: after an earlier return the destructor finds it empty and
  // removes nothing.
  environment->home_ = home;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("DISPLAY", environment->display().c_str(), 1);
  return environment;
}

GtkEnvironment::~GtkEnvironment() {
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

bool drag_with_left_button(const std::string& display, std::pair<int, int> from,
                           std::pair<int, int> to, const std::function<void()>& pressed,
                           const std::function<bool()>& arrived) {
  using namespace std::chrono_literals;
  const auto xdotool = [&display](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return run_command(args, {.environment = {{"DISPLAY", display}}}).status == 0;
  };
  const auto move = [&xdotool](int x, int y) {
    return xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  };
  if (!move(from.first, from.second) || !xdotool({"mousedown", "1"})) return false;
  pump_for(200ms);
  pressed();
  pump_for(200ms);
  constexpr int kSteps = 4;
  for (int step = 1; step <= kSteps; ++step) {
    // Multiplying before dividing keeps the integer steps even and the last one exact: from x 300
    // to 420 gives 330, 360, 390, 420.
    if (!move(from.first + (to.first - from.first) * step / kSteps,
              from.second + (to.second - from.second) * step / kSteps)) {
      return false;
    }
    pump_for(50ms);
  }
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  // Running out of time is no failure here: the button is still released and the result can be
  // true, so a caller must check the arrival itself.
  while (!pump_until(arrived, 250ms) && std::chrono::steady_clock::now() < give_up) {
    if (!move(to.first + 1, to.second) || !move(to.first, to.second)) return false;
  }
  const bool released = xdotool({"mouseup", "1"});
  pump_for(200ms);
  return released;
}

bool pump_until(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The check comes before the clock, so a condition that already holds succeeds without running
  // the loop.
  while (!check()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Not blocking keeps the limit effective when no event comes; the sleep stops the loop from
    // spinning.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

}  // namespace quillet::testing_support
