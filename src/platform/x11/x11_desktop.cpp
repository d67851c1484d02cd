/*
 * Builds the services of one X display and hands them out through the desktop's interfaces. `open`
 * makes them one after another and returns the first error, whereupon the parts made so far are
 * destroyed. The hook and the synthesizer share one `InjectedInput`, while the hook, the expansion
 * workers and the clipboard's listener share one `KeyHold`.
 */
#include "platform/x11/x11_desktop.h"

#include "platform/posix/posix_programs.h"
#include "platform/x11/atspi_automation.h"
#include "platform/x11/injected_input.h"
#include "platform/x11/key_hold.h"
#include "platform/x11/x11_clipboard.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_cursors.h"
#include "platform/x11/x11_input_hook.h"
#include "platform/x11/x11_input_synth.h"
#include "platform/x11/x11_windows.h"

namespace quillet::platform::x11 {
namespace {

// ERROR_MOD_NOT_FOUND: the bridge library is not there.
constexpr std::uint32_t error_mod_not_found = 126;

class NoJavaBridge final : public JavaAccessBridge {
 public:
  SysResult<std::shared_ptr<JavaBridgeLibrary>> load() override {
    return SystemError{error_mod_not_found, "There is no Java Access Bridge on X11"};
  }
};

}  // namespace

// Members are initialised from the top down, so `hold` must stay above `expansion_workers`, which
// is built from it.
struct X11Desktop::Parts {
  std::shared_ptr<KeyHold> hold = std::make_shared<KeyHold>();
  KeyHoldExecutor expansion_workers{hold};
  std::unique_ptr<X11InputHook> hook;
  std::unique_ptr<X11InputSynth> input;
  std::unique_ptr<X11Windows> windows;
  std::unique_ptr<X11Clipboard> clipboard;
  std::unique_ptr<X11Cursors> cursors;
  std::unique_ptr<AtspiAutomation> automation;
  NoJavaBridge java_bridge;
  posix::PosixPrograms programs;
};

X11Desktop::X11Desktop(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here because the header only declares `Parts`, and unique_ptr needs the whole type to
// delete it.
X11Desktop::~X11Desktop() = default;

SysResult<std::unique_ptr<X11Desktop>> X11Desktop::open(const std::string& display_name) {
  auto parts = std::make_unique<Parts>();
  auto injected = std::make_shared<InjectedInput>();
  auto hook = X11InputHook::open(display_name, injected, parts->hold);
  if (!hook) return hook.error();
  parts->hook = std::move(hook).value();
  auto input = X11InputSynth::open(display_name, injected);
  if (!input) return input.error();
  parts->input = std::move(input).value();
  auto windows = X11Windows::open(display_name);
  if (!windows) return windows.error();
  parts->windows = std::move(windows).value();
  // This needs the window service, so it can only come after `windows` has been opened.
  parts->automation = std::make_unique<AtspiAutomation>(foreground_process_of(*parts->windows));
  auto clipboard = X11Clipboard::open_display(
      display_name, X11Clipboard::default_read_limit,
      SelectionListener{.published = [hold = parts->hold] { hold->clipboard_published(); },
                        .delivered = [hold = parts->hold] { hold->clipboard_delivered(); }});
  if (!clipboard) return clipboard.error();
  parts->clipboard = std::move(clipboard).value();
  auto cursors = X11Cursors::open(display_name);
  if (!cursors) return cursors.error();
  parts->cursors = std::move(cursors).value();
  return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(parts)));
}

bool X11Desktop::cannot_connect(const SystemError& error) {
  // Only the code is compared: a missing XFIXES extension, reported as `error_not_found`, gives
  // false.
  return error.code == error_no_display;
}

// The references handed out here and below point into `parts_` and end with the desktop.
InputHook& X11Desktop::hook() {
  return *parts_->hook;
}
InputSynth& X11Desktop::input() {
  return *parts_->input;
}
WindowSystem& X11Desktop::windows() {
  return *parts_->windows;
}
Clipboard& X11Desktop::clipboard() {
  return *parts_->clipboard;
}
SystemCursors& X11Desktop::cursors() {
  return *parts_->cursors;
}
UiAutomation& X11Desktop::automation() {
  return *parts_->automation;
}
JavaAccessBridge& X11Desktop::java_bridge() {
  return parts_->java_bridge;
}
Programs& X11Desktop::programs() {
  return parts_->programs;
}
core::Executor& X11Desktop::expansion_workers() {
  return parts_->expansion_workers;
}

void X11Desktop::shut_down(std::chrono::milliseconds hand_over_limit) {
  // This waits up to `stop_limit` for the loop to end, on top of `hand_over_limit`. On the hook's
  // own thread it would use up that wait, as the loop could not go on meanwhile.
  parts_->hook->stop();
  parts_->clipboard->hand_over(hand_over_limit);
}

}  // namespace quillet::platform::x11
