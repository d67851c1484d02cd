// The desktop of an X display: the input hook and the synthesizer (sharing the
// notes of our own input), windows, the CLIPBOARD, cursors, AT-SPI for the
// caret, and files and program launches (started directly, documents through
// xdg-open), behind the same interfaces as the simulated desktop. There
// is no Java Access Bridge on X: loading it fails as a missing library does.
// The typing engine starts its expansions through `expansion_workers`, so that
// the user's keys wait while the input of an expansion it started is on its way.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/executor.h"
#include "platform/desktop.h"

namespace quillet::platform::x11 {

class X11Desktop final : public Desktop {
 public:
  // Connects every service to the display ("" for DISPLAY).
  static SysResult<std::unique_ptr<X11Desktop>> open(const std::string& display_name);
  // Whether `open` failed because no connection to the display could be made.
  static bool cannot_connect(const SystemError& error);
  ~X11Desktop() override;

  InputHook& hook() override;
  InputSynth& input() override;
  WindowSystem& windows() override;
  Clipboard& clipboard() override;
  SystemCursors& cursors() override;
  UiAutomation& automation() override;
  JavaAccessBridge& java_bridge() override;
  Programs& programs() override;

  // Starts each piece of work on a thread of its own; work started from the
  // hook's callback holds the user's keys until its input has been delivered.
  core::Executor& expansion_workers();

  // The end of a run, from any thread but the hook's: the hook's loop ends
  // (the recording disabled and drained, the grabs released), and what this
  // program holds on the CLIPBOARD is handed to the clipboard manager, if one
  // runs, so that it outlives the program.
  void shut_down(std::chrono::milliseconds hand_over_limit);

  struct Parts;

 private:
  explicit X11Desktop(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace quillet::platform::x11
