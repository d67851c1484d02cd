// Keys typed while our own input is on its way: a worker that the callback
// starts holds the user's next keys until its input has gone out and, when it
// put text on the CLIPBOARD, until the window has fetched it; the held keys
// then go through the callback and on to the window in the order typed.
#include <gtest/gtest.h>

#include <array>
#include <future>

#include "platform/clipboard_text.h"
#include "platform/x11/support/hook_fixture.h"
#include "platform/x11/x11_clipboard.h"

namespace quillet::platform::x11 {
namespace {

using namespace std::chrono_literals;

class KeyHoldTest : public testing_support::HookTest, public ::testing::WithParamInterface<int> {
 protected:
  // Starts the hook with a hold; an 'x' the user types starts `work` as the
  // typing engine starts its workers.
  void start(std::function<void()> work) {
    swallow_ = [this, work = std::move(work)](const HookEvent& e) {
      if (!e.injected && e.kind == HookEventKind::key_press && e.key == vk::letter('X')) {
        workers_->spawn([this, work] {
          work();
          done_.set_value();
        });
      }
      return false;
    };
    start_hook(hold_);
    wait_until_listening();
  }

  void type_with_gap(const std::string& text) {
    xdotool({"type", "--delay", std::to_string(GetParam()), text});
  }

  // The worker has ended (it uses this fixture's objects).
  void wait_for_worker() { ASSERT_EQ(done_.get_future().wait_for(5s), std::future_status::ready); }

  void send_text(const std::string& text) {
    for (char c : text) {
      const auto key = static_cast<VirtualKey>(c);
      const Input input[] = {KeyboardInput{.vk = key},
                             KeyboardInput{.vk = key, .flags = keyeventf::keyup}};
      EXPECT_EQ(synth_->send_input(input), 2u);
    }
  }

  std::shared_ptr<KeyHold> hold_ = std::make_shared<KeyHold>();
  std::unique_ptr<KeyHoldExecutor> workers_ = std::make_unique<KeyHoldExecutor>(hold_);
  std::promise<void> done_;
};

TEST_P(KeyHoldTest, KeysTypedDuringOurKeysComeAfterThem) {
  start([this] {
    std::this_thread::sleep_for(100ms);
    send_text("Z");
  });
  type_with_gap("xab");
  EXPECT_EQ(client_->wait_for_text("xzab"), "xzab");
  wait_for_worker();
  std::string keys;
  for (const HookEvent& e : presses(4)) keys += static_cast<char>(e.key);
  EXPECT_EQ(keys, "XZAB");
}

TEST_P(KeyHoldTest, KeysTypedDuringAPasteComeAfterThePastedText) {
  auto clipboard = X11Clipboard::open_display(
                       display(), X11Clipboard::default_read_limit,
                       SelectionListener{.published = [this] { hold_->clipboard_published(); },
                                         .delivered = [this] { hold_->clipboard_delivered(); }})
                       .value();
  start([&] {
    std::this_thread::sleep_for(40ms);
    ASSERT_TRUE(ClipboardText(*clipboard).write_text("[pasted]"));
    const Input paste[] = {KeyboardInput{.vk = vk::control}, KeyboardInput{.vk = vk::letter('V')},
                           KeyboardInput{.vk = vk::letter('V'), .flags = keyeventf::keyup},
                           KeyboardInput{.vk = vk::control, .flags = keyeventf::keyup}};
    EXPECT_EQ(synth_->send_input(paste), 4u);
  });
  type_with_gap("xabc");
  EXPECT_EQ(client_->wait_for_text("x[pasted]abc"), "x[pasted]abc");
  wait_for_worker();
}

// A batch of ours is not atomic: keys the user types while our Ctrl is down
// carry Ctrl in their state, and are still sent on as typed.
TEST_P(KeyHoldTest, KeysTypedWhileOurModifierIsDownComeWithoutIt) {
  start([this] {
    EXPECT_EQ(synth_->send_input(std::array<Input, 1>{KeyboardInput{.vk = vk::control}}), 1u);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(synth_->send_input(std::array<Input, 1>{
                  KeyboardInput{.vk = vk::control, .flags = keyeventf::keyup}}),
              1u);
  });
  type_with_gap("xab");
  EXPECT_EQ(client_->wait_for_text("xab"), "xab");
  wait_for_worker();
}

INSTANTIATE_TEST_SUITE_P(TypingGaps, KeyHoldTest, ::testing::Values(12, 30, 60),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

TEST(KeyHoldLimitTest, AHoldEndsAfterItsLimitWhenTheWorkGoesOn) {
  auto hold = std::make_shared<KeyHold>();
  const std::uint64_t generation = hold->worker_started();
  const auto start = KeyHold::Clock::now();
  EXPECT_TRUE(hold->holding(start));
  EXPECT_FALSE(hold->holding(start + KeyHold::hold_limit + 1ms));
  // Its worker's end no longer counts, nor holds a later hold.
  const std::uint64_t next = hold->worker_started();
  EXPECT_NE(next, generation);
  hold->worker_ended(generation);
  EXPECT_TRUE(hold->holding(KeyHold::Clock::now()));
  hold->worker_ended(next);
  EXPECT_FALSE(hold->holding(KeyHold::Clock::now()));
}

}  // namespace
}  // namespace quillet::platform::x11
