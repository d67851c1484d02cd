/*
 * Runs the input hook's loop on a second thread while the test body types and waits. The hook's
 * callback appends each event to a list under a mutex and signals a condition variable, on which
 * the waiting methods sleep. A test calls start_hook() after SetUp, then wait_until_listening(),
 * and only then types keys whose presses it wants to count.
 */
#include "platform/x11/support/hook_fixture.h"

#include <algorithm>

#include "platform/x11/injected_input.h"

namespace quillet::testing_support {

using namespace std::chrono_literals;
using platform::HookEvent;
using platform::HookEventKind;

void HookTest::SetUp() {
  DesktopTest::SetUp();
  // A skip or fatal failure in the base's SetUp returns only from that function, so it is looked
  // up here.
  if (IsSkipped() || HasFatalFailure()) return;
  std::string error;
  client_ = TextClient::start(display(), error);
  ASSERT_TRUE(client_) << error;
  connection_ = platform::x11::X11Connection::open(display()).value();
  ASSERT_TRUE(session().activate(client_->window())) << "the client did not get the focus";
}

void HookTest::TearDown() {
  stop_hook();
}

void HookTest::start_hook(std::shared_ptr<platform::x11::KeyHold> hold) {
  auto injected = std::make_shared<platform::x11::InjectedInput>();
  synth_ = platform::x11::X11InputSynth::open(display(), injected).value();
  hook_ = platform::x11::X11InputHook::open(display(), injected, std::move(hold)).value();
  hook_->set_callback([this](const HookEvent& event) -> std::optional<HookEvent> {
    if (dwell_) dwell_(event);
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    }
    // Runs after the event is kept, so presses() also counts swallowed events.
    if (swallow_ && swallow_(event)) return std::nullopt;
    return event;
  });
  ASSERT_TRUE(hook_->install_keyboard_hook());
  ASSERT_TRUE(hook_->install_mouse_hook());
  // Starts last: the callback and both hooks are in place before the loop runs.
  hook_thread_ = std::thread([this] { hook_->run_message_loop(); });
}

// A second call does nothing, as a joined thread is no longer joinable. The join must come before
// the fixture goes, because destroying a joinable std::thread ends the process.
void HookTest::stop_hook() {
  if (hook_) hook_->stop();
  if (hook_thread_.joinable()) hook_thread_.join();
}

void HookTest::wait_until_listening() {
  xdotool({"key", "shift"});
  ASSERT_EQ(presses(1).size(), 1u) << "the hook does not handle keys";
  // Until the probe's release has come, the server may still show its Shift
  // down to the keys a test types next.
  std::unique_lock lock(mutex_);
  const bool released = changed_.wait_for(lock, 5s, [&] {
    return std::any_of(events_.begin(), events_.end(),
                       [](const HookEvent& e) { return e.kind == HookEventKind::key_release; });
  });
  ASSERT_TRUE(released) << "the probe's Shift release did not come";
  events_.clear();
}

void HookTest::xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  ASSERT_EQ(run_command(args, {.environment = server().environment()}).status, 0);
}

std::vector<HookEvent> HookTest::presses(std::size_t count) {
  std::unique_lock lock(mutex_);
  const auto pressed = [&] {
    std::vector<HookEvent> out;
    for (const HookEvent& e : events_) {
      if (e.kind == HookEventKind::key_press) out.push_back(e);
    }
    return out;
  };
  changed_.wait_for(lock, 5s, [&] { return pressed().size() >= count; });
  return pressed();
}

}  // namespace quillet::testing_support
