/*
 * Checks the workers that send keys and text for power-user mode. They take the fixture's keys
 * object, send through the simulated desktop and wait on the test clock; sent() gives one string
 * per send call, and the waited time adds up over a test. While a worker sends, values.simulating
 * is active, and it must be inactive again once the worker returns, also after a failed or short
 * send.
 */
#include "keyboard/power_user/power_keys.h"

#include <gtest/gtest.h>

#include "keyboard/support/power_user_fixture.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

class PowerKeysTest : public testing_support::PowerUserFixture {
 public:
  CapsLockCursor cursor{{desktop.cursors(), desktop.input(), *store.storage, clock(), values,
                         store.file("cursors-replaced")}};
};

TEST_F(PowerKeysTest, BackspaceAndEnterAreSentOneEventPerCallAndLogged) {
  desktop.type("abc");
  press_backspace_key(keys);
  EXPECT_EQ(sent(), (Strings{"+8", "-8"}));
  EXPECT_EQ(clock().slept(), milliseconds(20));
  press_enter_key(keys);
  EXPECT_EQ(sent(), (Strings{"+8", "-8", "+D", "-D"}));
  // A running total: 20 ms from Backspace plus 30 ms for Enter.
  EXPECT_EQ(clock().slept(), milliseconds(50));
  EXPECT_EQ(editor_text(), "ab\r\n");
  EXPECT_EQ(log.debug_lines(), (Strings{"[PowerUser] Backspace KeyPress simulated OK",
                                        "[PowerUser] Backspace KeyRelease simulated OK",
                                        "[PowerUser] Enter KeyPress simulated OK",
                                        "[PowerUser] Enter KeyRelease simulated OK"}));
  EXPECT_FALSE(values.simulating.active());
}

TEST_F(PowerKeysTest, AFailedEventIsLoggedAndTheWorkerGoesOn) {
  // The next send, the key press, takes no event. The release is still sent, and its result is
  // logged separately.
  desktop.limit_next_send_input(0);
  press_backspace_key(keys);
  EXPECT_EQ(log.debug_lines(), (Strings{"[PowerUser] Backspace KeyPress FAILED: SimulateError",
                                        "[PowerUser] Backspace KeyRelease simulated OK"}));
  EXPECT_FALSE(values.simulating.active());
}

TEST_F(PowerKeysTest, WorkersCountThemselvesWhileTheySend) {
  std::vector<bool> seen;
  // The callback runs for each event sent, so it sees the count from inside the worker. Returning
  // the event passes it on.
  desktop.sim_hook().set_callback([&](const platform::HookEvent& event) {
    seen.push_back(values.simulating.active());
    return std::optional<platform::HookEvent>(event);
  });
  ASSERT_TRUE(desktop.hook().install_keyboard_hook().ok());
  press_enter_key(keys);
  tap_key(keys, vk::letter('P'));
  type_unicode_text(keys, "\u00F1");
  EXPECT_EQ(seen, std::vector<bool>(6, true));
  EXPECT_FALSE(values.simulating.active());
  // The callback refers to the local list, so it has to be gone before the list is.
  desktop.hook().set_callback({});
}

TEST_F(PowerKeysTest, ShiftCapsLockReleasesShiftTogglesAndUpdatesTheCursorLater) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.caps_lock_as_enter = true;
  });
  desktop.key_down(vk::lshift);
  toggle_caps_lock(keys, cursor);
  // A0 and A1 are left and right Shift, both released although just the left one is held; 14 is
  // Caps Lock. The releases come first, so that Shift is up when Caps Lock is pressed.
  EXPECT_EQ(sent(), (Strings{"-A0", "-A1", "+14", "-14"}));
  EXPECT_EQ(clock().slept(), milliseconds(15 + 30 + 50));
  EXPECT_TRUE(desktop.key_state(vk::capital) & platform::key_state_toggled);
  EXPECT_FALSE(desktop.key_state(vk::shift) & platform::key_state_down);
  EXPECT_TRUE(values.caps_cursor_replaced.load());
  EXPECT_EQ(log.debug_lines(), (Strings{"[PowerUser] CapsLock KeyPress simulated OK",
                                        "[PowerUser] CapsLock KeyRelease simulated OK"}));
  // Caps Lock is on now, so the same call turns it off and its cursor update restores the cursors.
  toggle_caps_lock(keys, cursor);
  EXPECT_FALSE(desktop.key_state(vk::capital) & platform::key_state_toggled);
  EXPECT_FALSE(values.caps_cursor_replaced.load());
}

TEST_F(PowerKeysTest, TapKeyPressesAndReleases10MsApart) {
  desktop.key_down(vk::lshift);
  tap_key(keys, vk::letter('P'));
  desktop.key_up(vk::lshift);
  EXPECT_EQ(sent(), (Strings{"+50", "-50"}));
  EXPECT_EQ(clock().slept(), milliseconds(10));
  EXPECT_EQ(editor_text(), "P");  // the user's Shift is still down
  EXPECT_TRUE(log.debug_lines().empty());
}

TEST_F(PowerKeysTest, UnicodeTextIsSentUnitByUnit) {
  type_unicode_text(keys, "\u00F1\u00D1");
  EXPECT_EQ(sent(), (Strings{"u+F1 u-F1 u+D1 u-D1"}));
  EXPECT_EQ(clock().slept(), milliseconds(0));
  // A character outside the Basic Multilingual Plane gives its two surrogates.
  type_unicode_text(keys, "\U0001F600");
  // 0x1F600 - 0x10000 = 0xF600; the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
  // DE00.
  EXPECT_EQ(sent().back(), "u+D83D u-D83D u+DE00 u-DE00");
  EXPECT_EQ(editor_text(), "\u00F1\u00D1\U0001F600");
}

TEST_F(PowerKeysTest, LongTextGoesIn200RecordCallsAndStopsAtAShortOne) {
  type_unicode_text(keys, std::string(150, 'a'));
  const auto calls = desktop.sent_inputs();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].size(), 200u);
  EXPECT_EQ(calls[1].size(), 100u);
  // 150 characters make 300 records, a press and a release each. The 2 ms lie between the two
  // calls, since text that fits one call waits for nothing.
  EXPECT_EQ(clock().slept(), milliseconds(2));
  EXPECT_EQ(editor_text(), std::string(150, 'a'));

  desktop.limit_next_send_input(10);
  type_unicode_text(keys, std::string(150, 'b'));
  EXPECT_EQ(desktop.sent_inputs().size(), 3u);
  // Ten accepted records are five letters. The remaining 100 records are not tried, which leaves
  // three calls in total.
  EXPECT_EQ(editor_text(), std::string(150, 'a') + "bbbbb");
  EXPECT_FALSE(values.simulating.active());
}

}  // namespace
}  // namespace quillet::keyboard
