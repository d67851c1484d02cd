// The loopback shell: the pages served to a browser over HTTP on 127.0.0.1 and
// the bridge over a WebSocket, for browser tests and for machines without a
// display. Only an explicit option turns it on. It binds a free port, and every
// page, the bridge (/bridge?label=L&token=T) and the test channel need the
// run's random token. Window state is virtual; the test channel answers it:
//   /test/state?token=T        windows, connected pages and the action log (JSON)
//   /test/tray?token=T&id=ID   clicks the tray menu item ID (no id: the icon)
// Test builds also answer, with the token:
//   /test/emit?name=N&payload=JSON[&to=LABEL]   sends an event as the native side
//   /test/file-dialog[?path=P] the next file dialog picks P (no path: Cancel);
//                              each dialog is logged as dialog.file(filters)
//   /test/desktop/...          drives the attached simulated desktop
//                              (desktop_channel.h)
//   /test/hook?name=N          runs the program's test hook N (add_test_hook)
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "shell/bridge/builtins.h"
#include "shell/shell.h"

namespace quillet::platform::sim {
class SimDesktop;
}

namespace quillet::shell::loopback {

class LoopbackShell final : public Shell {
 public:
  // `announce` gets the line "QUILLET_UI http://127.0.0.1:PORT/?token=TOKEN";
  // by default it goes to standard output.
  explicit LoopbackShell(bridge::BuiltinServices services,
                         std::function<void(std::string_view line)> announce = {});
  ~LoopbackShell() override;

  std::shared_ptr<AppHandle> handle() override;
  core::Status create_windows(std::span<const WindowConfig> windows) override;
  void set_command_handler(CommandHandler handler) override;
  // Listens (when listen was not called), announces the address and runs the
  // main loop.
  int run_main_loop() override;
  void add_test_hook(std::string name, std::function<void()> hook) override;

  // The simulated desktop that the program runs on, for the test channel.
  void attach_desktop(platform::sim::SimDesktop& desktop);

  // Binds 127.0.0.1 on a free port; the address with the token.
  core::Result<std::string> listen();

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace quillet::shell::loopback
