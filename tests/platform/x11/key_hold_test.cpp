// Keys typed while our own input is on its way: a worker that the callback
// starts holds the user's next keys until its input has gone out and, when it
// put text on the CLIPBOARD, until the window has fetched it; the held keys
// then go through the callback and on to the window in the order typed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <future>
#include <string_view>
#include <vector>

#include "platform/clipboard_text.h"
#include "platform/x11/support/hook_fixture.h"
#include "platform/x11/x11_clipboard.h"

// After the test's own headers: Xlib's macros (None) would break gtest's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

// Our own keys in the server: many of them come to one millisecond, and on a
// busy machine the hook answers them late, when the work that sent them has
// ended while the server still queues them behind one that waits for its
// answer.
class OurQueuedKeysTest : public KeyHoldTest {
 protected:
  // The hook answers our P only once the work has ended; the user's 'a'
  // reaches the server behind it, and then what `later` sends.
  void type_a_among_ours(std::function<void()> later) {
    dwell_ = [this](const HookEvent& e) {
      if (!e.injected || e.kind != HookEventKind::key_press || e.key != vk::letter('P')) return;
      const auto deadline = KeyHold::Clock::now() + 5s;
      while (hold_->holding(KeyHold::Clock::now()) && KeyHold::Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
      }
    };
    start([this, later] {
      send_text("P");
      // xdotool has ended once the server took its key, behind our waiting P.
      EXPECT_EQ(testing_support::run_command({"xdotool", "key", "a"},
                                             {.environment = server().environment()})
                    .status,
                0);
      later();
    });
    xdotool({"key", "x"});
  }

  void send_characters(std::u16string_view text) {
    std::vector<Input> keys;
    for (char16_t c : text) {
      const KeyboardInput down{.scan = c, .flags = keyeventf::unicode};
      KeyboardInput up = down;
      up.flags |= keyeventf::keyup;
      keys.push_back(down);
      keys.push_back(up);
    }
    EXPECT_EQ(synth_->send_input(keys), keys.size());
  }
};

TEST_F(OurQueuedKeysTest, AKeyTypedAmongThemComesAfterThemAll) {
  type_a_among_ours([this] { send_text("Q"); });
  EXPECT_EQ(client_->wait_for_text("xpqa"), "xpqa");
  wait_for_worker();
}

// Ours come back in the order sent, each with the modifiers it was sent with:
// the user's press of a key that our text has further on, or has next with
// Shift, reaching the server ahead of ours, is still the user's.
TEST_F(OurQueuedKeysTest, AKeyThatOurTextHasFurtherOnIsStillTheUsers) {
  type_a_among_ours([this] { send_text("QA"); });
  EXPECT_EQ(client_->wait_for_text("xpqaa"), "xpqaa");
  wait_for_worker();
}

TEST_F(OurQueuedKeysTest, AKeyThatOurTextHasNextWithShiftIsStillTheUsers) {
  type_a_among_ours([this] { send_characters(u"A"); });
  EXPECT_EQ(client_->wait_for_text("xpAa"), "xpAa");
  wait_for_worker();
}

// Presses of one key sent in one batch share the server's millisecond: each is
// one of ours, and the user's next press of that key is the user's.
TEST_F(OurQueuedKeysTest, OurPressesOfAKeyInOneMillisecondAreEachOurs) {
  start([this] {
    std::vector<Input> keys;
    for (int i = 0; i < 3; ++i) {
      keys.push_back(KeyboardInput{.vk = vk::letter('Z')});
      keys.push_back(KeyboardInput{.vk = vk::letter('Z'), .flags = keyeventf::keyup});
    }
    EXPECT_EQ(synth_->send_input(keys), keys.size());
  });
  xdotool({"key", "x"});
  EXPECT_EQ(client_->wait_for_text("xzzz"), "xzzz");
  wait_for_worker();
  xdotool({"key", "z"});
  EXPECT_EQ(client_->wait_for_text("xzzzz"), "xzzzz");
  std::string keys;
  // Ours in lower case.
  for (const HookEvent& e : presses(5))
    keys += static_cast<char>(e.injected ? e.key | 0x20 : e.key);
  EXPECT_EQ(keys, "XzzzZ");
}

// A key the user holds down while our text needs it: a press of a key that is
// down brings no event, so ours would be lost; it comes, and the user's after.
TEST_F(OurQueuedKeysTest, ACharacterOfOursOnAKeyTheUserHoldsDownStillComes) {
  std::promise<void> held;
  start([&] {
    held.get_future().wait_for(5s);
    send_characters(u"ab");
  });
  xdotool({"key", "x"});
  xdotool({"keydown", "b"});
  held.set_value();
  wait_for_worker();
  xdotool({"keyup", "b"});
  EXPECT_EQ(client_->wait_for_text("xabb"), "xabb");
}

// A modifier the user presses while the keyboard waits for the hook's answer
// to a key of ours is not in the keyboard's state yet: our next keys, sent
// after a look at it, meet the user's Shift all the same, and so does a held
// key sent again. They go on once the user's Shift is up.
class UserShiftAfterOurLookTest : public KeyHoldTest {
 protected:
  // xdotool from any thread; it has ended once the server took its key.
  void user(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    EXPECT_EQ(testing_support::run_command(args, {.environment = server().environment()}).status,
              0);
  }

  std::shared_ptr<X11Clipboard> open_clipboard() {
    return X11Clipboard::open_display(
               display(), X11Clipboard::default_read_limit,
               SelectionListener{.published = [this] { hold_->clipboard_published(); },
                                 .delivered = [this] { hold_->clipboard_delivered(); }})
        .value();
  }

  // Our P, then (`paste`) a paste or two typed keys.
  void our_keys_after_users_shift(bool paste);

  std::shared_ptr<X11Clipboard> clipboard_;
  std::promise<void> shift_down_;
  std::promise<void> ours_sent_;
};

void UserShiftAfterOurLookTest::our_keys_after_users_shift(bool paste) {
  clipboard_ = open_clipboard();
  dwell_ = [this, once = false](const HookEvent& e) mutable {
    if (once || !e.injected || e.kind != HookEventKind::key_press || e.key != vk::letter('P'))
      return;
    once = true;
    user({"keydown", "shift"});
    shift_down_.set_value();
    ours_sent_.get_future().wait_for(5s);
    user({"keyup", "shift"});
  };
  start([this, paste] {
    send_text("P");
    shift_down_.get_future().wait_for(5s);
    if (paste) {
      ASSERT_TRUE(ClipboardText(*clipboard_).write_text("[pasted]"));
      const Input keys[] = {KeyboardInput{.vk = vk::control}, KeyboardInput{.vk = vk::letter('V')},
                            KeyboardInput{.vk = vk::letter('V'), .flags = keyeventf::keyup},
                            KeyboardInput{.vk = vk::control, .flags = keyeventf::keyup}};
      EXPECT_EQ(synth_->send_input(keys), 4u);
    } else {
      send_text("ZQ");
    }
    ours_sent_.set_value();
  });
  xdotool({"key", "x"});
  const std::string expected = paste ? "xp[pasted]" : "xpzq";
  EXPECT_EQ(client_->wait_for_text(expected), expected);
  wait_for_worker();
}

// While the hook answers our P, the user's Shift goes down and waits behind
// it; our next keys (two typed keys, or a paste) go out behind that Shift,
// and its release behind them.
TEST_F(UserShiftAfterOurLookTest, OurTypedKeysComeWithoutTheUsersShift) {
  our_keys_after_users_shift(false);
}

TEST_F(UserShiftAfterOurLookTest, OurPasteComesWithoutTheUsersShift) {
  our_keys_after_users_shift(true);
}

// The user's Shift is down before our keys go: the worker's wait for it is
// over, and our keys look at the keyboard after it. They come without it too,
// once the user lets go of it (as our Z waits for the hook's answer).
TEST_F(UserShiftAfterOurLookTest, OurKeysSentWhileTheUserHoldsShiftComeWithoutIt) {
  dwell_ = [this, once = false](const HookEvent& e) mutable {
    if (once || !e.injected || e.kind != HookEventKind::key_press || e.key != vk::letter('Z'))
      return;
    once = true;
    user({"keyup", "shift"});
  };
  start([this] {
    user({"keydown", "shift"});
    send_text("ZQ");
  });
  xdotool({"key", "x"});
  EXPECT_EQ(client_->wait_for_text("xzq"), "xzq");
  wait_for_worker();
}

// The user's 'a' is held behind our P; as it is sent again, the user presses
// Shift, which reaches the server first, and lets go of it behind the 'a'.
TEST_F(UserShiftAfterOurLookTest, AHeldKeySentAgainComesWithoutTheUsersLaterShift) {
  dwell_ = [this, stage = 0](const HookEvent& e) mutable {
    if (e.injected || e.kind != HookEventKind::key_press) return;
    if (stage == 0 && e.key == vk::letter('A')) {
      stage = 1;
      user({"keydown", "shift"});
    } else if (stage == 1 && e.key == vk::lshift) {
      stage = 2;
      user({"keyup", "shift"});
    }
  };
  start([this] {
    user({"key", "a"});
    send_text("P");
  });
  xdotool({"key", "x"});
  EXPECT_EQ(client_->wait_for_text("xpa"), "xpa");
  wait_for_worker();
}

// A form completed in a window of ours: its work hides that window and types
// into the one behind. A key typed as the work starts, while our window still
// has the focus, is held too, and comes after our text in the window behind.
class OwnWindowHoldTest : public KeyHoldTest {
 protected:
  // A window of this process's, with the focus.
  void focus_own_window() {
    Display* d = connection_->display();
    const Window window =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0xFFFFFF);
    const auto pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XStoreName(d, window, "ours");
    XMapWindow(d, window);
    XSync(d, False);
    ASSERT_TRUE(session().activate(window)) << "our window did not get the focus";
  }
};

TEST_F(OwnWindowHoldTest, AKeyTypedAsTheWorkStartsComesAfterItsText) {
  focus_own_window();
  if (HasFatalFailure()) return;
  start_hook(hold_);
  wait_until_listening();
  workers_->spawn([this] {
    const testing_support::ChildOptions options{.environment = server().environment()};
    EXPECT_EQ(testing_support::run_command({"xdotool", "key", "u"}, options).status, 0);
    EXPECT_TRUE(session().activate(client_->window()));
    send_text("AB");
    done_.set_value();
  });
  EXPECT_EQ(client_->wait_for_text("abu"), "abu");
  wait_for_worker();
}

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
