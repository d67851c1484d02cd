/*
 * Runs the keyboard hook on a thread of its own against a simulated desktop and checks its start,
 * its handling of events and its end. start() launches run_keyboard_hook and returns once the
 * hooks are in or the thread has given up; the test then types or moves the mouse, which calls the
 * handler, and stop() posts the quit message and joins. Refusals and swallowable keys have to be
 * set before start(), as the thread installs its hooks at once. The last test calls on_hook_event
 * directly, without a thread.
 */
#include "keyboard/hook/hook_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/executor.h"
#include "core/log.h"
#include "keyboard/hook/access_bridge_probe.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using platform::HookEvent;
using platform::HookEventKind;

const std::string kStarting = "[KeyboardHook] Starting global keyboard listener...";

// A desktop with an editor in front, the application handle, and the hook
// thread running on it until the test ends.
class HookThreadTest : public ::testing::Test {
 protected:
  // The editor is opened before any hook exists, so it is in front and receives whatever the
  // handler passes on.
  HookThreadTest() : app_(std::make_shared<shell::sim::RecordingApp>()) {
    editor_ = desktop_.open_editor();
  }

  // The thread uses the members of this class, so it must end before they are destroyed.
  // Destroying a std::thread that is still joinable would also end the program.
  ~HookThreadTest() override { stop(); }

  // Starts the hook thread and waits until it has installed both hooks or
  // has ended.
  void start(HookHandler handler) {
    // The last part is the starter of the Caps Lock indicator, replaced here by one that just
    // records the application it was given.
    HookThreadParts parts{
        desktop_, executor_, std::move(handler),
        [this](std::shared_ptr<shell::AppHandle> app) { caps_lock_app_ = std::move(app); }};
    // The lambda is mutable because it moves the parts on into the call. ended_ is set only after
    // run_keyboard_hook has returned, so it also tells that the hooks are done with.
    thread_ = std::thread([this, parts = std::move(parts)]() mutable {
      run_keyboard_hook(app_, std::move(parts));
      ended_ = true;
    });
    // The mouse hook is installed after the keyboard hook, so seeing it means both are in. A
    // refused hook would keep this loop waiting for good if ended_ were not checked too.
    while (!ended_ && !desktop_.sim_hook().mouse_hook_installed()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Does nothing when the thread was never started or was already joined, so a test may stop or
  // join by itself before the destructor calls this again.
  void stop() {
    if (!thread_.joinable()) return;
    desktop_.sim_hook().post_quit();
    thread_.join();
  }

  std::string editor_text() { return desktop_.text_of(editor_.edit); }

  core::LogCapture log_;
  platform::sim::SimDesktop desktop_;
  std::shared_ptr<shell::sim::RecordingApp> app_;
  platform::sim::EditorWindow editor_;
  core::SerialExecutor executor_;
  std::shared_ptr<shell::AppHandle> caps_lock_app_;
  // Atomic because the hook thread writes it while the test thread polls it in start().
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// Keeps a reference to the counter, so the counter must outlive the events sent to this handler.
// It is atomic as the hook thread counts and the test thread reads.
HookHandler pass_everything(std::atomic<int>& calls) {
  return [&calls](const std::shared_ptr<shell::AppHandle>&, HookEvent event, HookState&,
                  const HookFlags&) -> std::optional<HookEvent> {
    ++calls;
    return event;
  };
}

TEST_F(HookThreadTest, StartUpLinesForTheJavaAccessBridge) {
  struct Case {
    bool bridge_system;
    bool has_64;
    bool has_32;
    std::vector<std::string> lines;
  };
  // On a system without the bridge this is the only line, even when both files exist, since they
  // are not looked for.
  const std::string no_bridge_here =
      "[JAB] No Java Access Bridge on this system: the caret in Java applications is asked over "
      "AT-SPI, as in any other";
  // One DLL of either width is enough for the bridge to count as available, and each one found
  // gets its own line, 64-bit first.
  const std::vector<Case> cases = {
      {true,
       false,
       false,
       {"[JAB] No Java Access Bridge DLL found",
        "[KeyboardHook] Java Access Bridge not available (Java apps will use mouse fallback)"}},
      {true,
       true,
       true,
       {"[JAB] Java Access Bridge 64-bit DLL found", "[JAB] Java Access Bridge 32-bit DLL found",
        "[KeyboardHook] Java Access Bridge initialized successfully"}},
      {true,
       true,
       false,
       {"[JAB] Java Access Bridge 64-bit DLL found",
        "[KeyboardHook] Java Access Bridge initialized successfully"}},
      {true,
       false,
       true,
       {"[JAB] Java Access Bridge 32-bit DLL found",
        "[KeyboardHook] Java Access Bridge initialized successfully"}},
      // Elsewhere no path of Windows is looked at.
      {false, true, true, {no_bridge_here}},
  };
  for (const auto& c : cases) {
    // A capture and a desktop for each case keep lines and files from one case out of the next.
    core::LogCapture log;
    platform::sim::SimDesktop desktop;
    if (c.has_64) desktop.sim_programs().add_file(std::string(kAccessBridge64Path));
    if (c.has_32) desktop.sim_programs().add_file(std::string(kAccessBridge32Path));
    report_access_bridge(desktop.programs(), c.bridge_system);
    EXPECT_EQ(log.out_lines(), c.lines) << c.bridge_system << c.has_64 << c.has_32;
    // Existence only: the bridge is not loaded at start.
    EXPECT_EQ(desktop.sim_java_bridge().loads(), 0);
  }

  // The hook thread writes the lines of the system it runs on, then goes on
  // to install the keyboard hook.
  core::LogCapture log;
  platform::sim::SimDesktop desktop;
  // The refusal makes run_keyboard_hook return, so it can be called on the test thread. With its
  // hooks installed it would wait for messages until told to quit.
  desktop.sim_hook().refuse_keyboard_hook(5);
  run_keyboard_hook(app_, {desktop, executor_, {}, {}});
  // This desktop has no bridge files, so the first case applies where the bridge exists and the
  // last one elsewhere. The starting line comes before either.
  std::vector<std::string> lines = kBridgeSystem ? cases[0].lines : cases.back().lines;
  lines.insert(lines.begin(), kStarting);
  EXPECT_EQ(log.out_lines(), lines);
  EXPECT_EQ(log.err_lines().size(), 1u);
}

TEST_F(HookThreadTest, InstallsBothHooksAndHandlesEveryEvent) {
  std::atomic<int> calls = 0;
  start(pass_everything(calls));
  ASSERT_TRUE(desktop_.sim_hook().keyboard_hook_installed());
  ASSERT_TRUE(desktop_.sim_hook().mouse_hook_installed());
  EXPECT_EQ(log_.out_lines().front(), kStarting);

  desktop_.type("hi");
  desktop_.move_mouse({10, 20});
  EXPECT_EQ(editor_text(), "hi");
  // "hi" makes four key events and the move one more.
  EXPECT_EQ(calls, 5);  // two presses, two releases, one move
  EXPECT_TRUE(log_.err_lines().empty());

  // Stopped early to look at what remains: the next key must reach the editor without another
  // call.
  stop();
  EXPECT_TRUE(ended_);
  // Once the thread has ended its callback is gone and events pass untouched.
  desktop_.type("!");
  EXPECT_EQ(calls, 5);
}

TEST_F(HookThreadTest, AThreadMessageDoesNotEndTheHookThread) {
  std::atomic<int> calls = 0;
  start(pass_everything(calls));
  // A message other than quit must leave the loop running. The wait below makes sure that the
  // thread has taken it before the checks, or they could pass too early.
  desktop_.sim_hook().post_message();
  while (desktop_.sim_hook().messages_taken() == 0) std::this_thread::yield();
  EXPECT_FALSE(ended_);
  desktop_.type("a");
  EXPECT_EQ(calls, 2);
}

TEST_F(HookThreadTest, ARefusedKeyboardHookEndsTheThreadWithoutAMouseHook) {
  desktop_.sim_hook().refuse_keyboard_hook(5);
  std::atomic<int> calls = 0;
  start(pass_everything(calls));
  // The thread ends by itself after the refusal, so no quit message is needed, and joining here
  // makes its last log line visible to the checks.
  thread_.join();

  EXPECT_EQ(
      log_.err_lines(),
      std::vector<std::string>{"[KeyboardHook] Error starting keyboard listener: KeyHookError(5)"});
  EXPECT_FALSE(desktop_.sim_hook().mouse_hook_installed());
  desktop_.type("ok");
  desktop_.move_mouse({1, 2});
  EXPECT_EQ(editor_text(), "ok");
  EXPECT_EQ(calls, 0);
}

TEST_F(HookThreadTest, ARefusedMouseHookEndsTheThread) {
  // The keyboard hook is already in when the mouse hook is refused. Keys typed afterwards reach
  // the editor with no call, so that first hook is gone as well.
  desktop_.sim_hook().refuse_mouse_hook(1428);
  std::atomic<int> calls = 0;
  start(pass_everything(calls));
  thread_.join();

  EXPECT_EQ(log_.err_lines(),
            std::vector<std::string>{
                "[KeyboardHook] Error starting keyboard listener: MouseHookError(1428)"});
  desktop_.type("ok");
  EXPECT_EQ(editor_text(), "ok");
  EXPECT_EQ(calls, 0);
}

TEST_F(HookThreadTest, ASwallowedKeyNeverReachesTheApplication) {
  desktop_.hook().declare_swallowable({.keys = {{vk::letter('X'), std::nullopt}}});
  // Only the press of "x" is swallowed and its release passes, which is enough to keep the letter
  // out of the text.
  start([](const std::shared_ptr<shell::AppHandle>&, HookEvent event, HookState&,
           const HookFlags&) -> std::optional<HookEvent> {
    if (event.kind == HookEventKind::key_press && event.text == "x") return std::nullopt;
    return event;
  });
  desktop_.type("axb");
  EXPECT_EQ(editor_text(), "ab");
}

TEST_F(HookThreadTest, AThrowingHandlerPassesTheEventOnAndTheNextKeyIsHandled) {
  std::vector<std::string> seen;
  desktop_.hook().declare_swallowable({.whole_keyboard = true});
  start([&seen](const std::shared_ptr<shell::AppHandle>&, HookEvent event, HookState& state,
                const HookFlags&) -> std::optional<HookEvent> {
    if (event.kind != HookEventKind::key_press) return event;
    seen.push_back(event.text.value_or(""));
    // The state is changed before the throw, so the exception leaves the handler in the middle of
    // its work, and the next key must still be handled.
    state.last_key = event.key;
    if (event.text == "x") throw std::runtime_error("secret typed text x");
    // Every other key is swallowed, so a passed-on 'x' shows the fallback.
    return std::nullopt;
  });
  desktop_.type("x");
  EXPECT_EQ(editor_text(), "x");
  // The logged line is fixed and leaves out the exception's message, because that may contain what
  // the user typed.
  EXPECT_EQ(log_.err_lines(),
            std::vector<std::string>{"[KeyboardHook] Panic in event handler: Any { .. }"});

  // "y" is swallowed, so the unchanged text shows that the handler's answer counts again, and the
  // error count shows that the throw had no after-effect.
  desktop_.type("y");
  EXPECT_EQ(editor_text(), "x");
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(log_.err_lines().size(), 1u);
}

TEST_F(HookThreadTest, HandlerSharesOneStateAndTheFlagsAcrossEvents) {
  // Addresses are collected rather than values: equal addresses prove that both events saw the
  // same objects and not equal copies.
  std::vector<const HookState*> states;
  std::vector<const std::atomic<bool>*> popup_flags;
  std::shared_ptr<shell::AppHandle> seen_app;
  start([&](const std::shared_ptr<shell::AppHandle>& app, HookEvent event, HookState& state,
            const HookFlags& flags) -> std::optional<HookEvent> {
    states.push_back(&state);
    popup_flags.push_back(flags.popup_visible.get());
    seen_app = app;
    if (event.kind == HookEventKind::mouse_move) state.mouse_x = event.x;
    return event;
  });
  desktop_.move_mouse({42, 7});
  desktop_.move_mouse({43, 7});
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0], states[1]);
  // Reads the state through the saved pointer, which works while the hook thread that keeps it is
  // still running.
  EXPECT_EQ(states[1]->mouse_x, 43);
  EXPECT_EQ(popup_flags[0], popup_flags[1]);
  EXPECT_FALSE(*popup_flags[0]);
  EXPECT_EQ(seen_app, app_);
}

TEST_F(HookThreadTest, StartsTheCapsLockIndicatorOnAWorker) {
  std::atomic<int> calls = 0;
  start(pass_everything(calls));
  // The start is queued on the executor and does not run on the hook thread, so nothing is
  // recorded until run_all() takes the single task.
  EXPECT_EQ(caps_lock_app_, nullptr);
  EXPECT_EQ(executor_.run_all(), 1u);
  EXPECT_EQ(caps_lock_app_, app_);
}

TEST(OnHookEvent, AnAbandonedStateLockIsLoggedAndTheStateKept) {
  core::LogCapture log;
  HookCaptures captures;
  captures.handler = [](const std::shared_ptr<shell::AppHandle>&, HookEvent event, HookState& state,
                        const HookFlags&) -> std::optional<HookEvent> {
    state.mouse_y += 1;
    return event;
  };
  // Throwing while the write lock is held marks the state as abandoned, as a failing handler
  // could.
  try {
    auto state = captures.state->write();
    state->mouse_y = 10;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  HookEvent move;
  move.kind = HookEventKind::mouse_move;
  EXPECT_TRUE(on_hook_event(captures, move).has_value());
  // 10 + 1 = 11 shows that the handler got the state as the failed holder left it; a fresh state
  // would not have kept the 10.
  EXPECT_EQ(captures.state->write()->mouse_y, 11);
  EXPECT_EQ(log.err_lines().front(), "[KeyboardHook] State mutex was poisoned, recovering...");
}

}  // namespace
}  // namespace quillet::keyboard
