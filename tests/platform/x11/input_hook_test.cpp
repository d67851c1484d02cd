// The recording hook and its grabs against a real X client on a desktop: the
// user's keys (typed by xdotool) and our own XTest keys come through decoded
// and told apart, declared keys are swallowed or replayed, whatever the lock
// keys and whatever combinations the window manager holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/log.h"
#include "platform/x11/support/hook_fixture.h"

namespace quillet::platform::x11 {
namespace {

using namespace std::chrono_literals;

class InputHookTest : public testing_support::HookTest {};

struct Typed {
  VirtualKey key;
  std::optional<std::string> text;
};

std::vector<Typed> typed(const std::vector<HookEvent>& events) {
  std::vector<Typed> out;
  for (const HookEvent& e : events) out.push_back({e.key, e.text});
  return out;
}

MATCHER_P2(IsTyped, key, text, "") {
  return arg.key == key && arg.text == text;
}

TEST_F(InputHookTest, UserKeysAndOurOwnAreDecodedAndToldApart) {
  start_hook();
  xdotool({"type", "--delay", "20", "aB"});
  const std::vector<HookEvent> user = presses(3);
  ASSERT_EQ(user.size(), 3u);
  EXPECT_THAT(typed(user), ::testing::ElementsAre(IsTyped(vk::letter('A'), "a"),
                                                  IsTyped(vk::lshift, std::nullopt),
                                                  IsTyped(vk::letter('B'), "B")));
  for (const HookEvent& e : user) EXPECT_FALSE(e.injected);

  const Input ours[] = {KeyboardInput{.vk = vk::letter('C'), .extra_info = 77},
                        KeyboardInput{.vk = vk::letter('C'), .flags = keyeventf::keyup}};
  ASSERT_EQ(synth_->send_input(ours), 2u);
  const std::vector<HookEvent> all = presses(4);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].key, vk::letter('C'));
  EXPECT_TRUE(all[3].injected);
  EXPECT_EQ(all[3].extra_info, 77u);
  EXPECT_EQ(client_->wait_for_text("aBc"), "aBc");
}

TEST_F(InputHookTest, OnAGermanLayoutTextComesFromTheLayoutAndAltGr) {
  ASSERT_TRUE(server().set_layout({"de"}));
  start_hook();
  // z and y trade places; '@' is AltGr+Q; 'ö' has a key of its own (the US ';' key).
  xdotool({"type", "--delay", "20", "zy@ö"});
  EXPECT_EQ(client_->wait_for_text("zy@ö"), "zy@ö");
  std::vector<Typed> typing;
  for (const HookEvent& e : presses(5)) {
    if (e.text) typing.push_back({e.key, e.text});
  }
  EXPECT_THAT(typing,
              ::testing::ElementsAre(IsTyped(vk::letter('Z'), "z"), IsTyped(vk::letter('Y'), "y"),
                                     IsTyped(vk::letter('Q'), "@"), IsTyped(vk::oem_1, "ö")));
}

// Each case types "a<Tab>b" with the lock keys given already on.
struct GrabCase {
  const char* name;
  bool swallow;
  std::vector<std::string> locks;
};

void PrintTo(const GrabCase& c, std::ostream* out) {
  *out << c.name;
}

class GrabTest : public InputHookTest, public ::testing::WithParamInterface<GrabCase> {};

TEST_P(GrabTest, ADeclaredKeyIsHandledOnceAndSwallowedOrReplayed) {
  const GrabCase& c = GetParam();
  for (const std::string& lock : c.locks) xdotool({"key", lock});
  swallow_ = [&](const HookEvent& e) { return c.swallow && e.key == vk::tab; };
  start_hook();
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::tab, ModifierSet{}}}});
  // The declaration takes effect on the hook thread: a first typed key shows it has.
  xdotool({"type", "--delay", "30", "a"});
  ASSERT_EQ(presses(1).size(), 1u);
  xdotool({"key", "--delay", "30", "Tab", "b"});
  const bool caps = std::find(c.locks.begin(), c.locks.end(), "Caps_Lock") != c.locks.end();
  std::string expected = c.swallow ? "ab" : "a\tb";
  if (caps) std::transform(expected.begin(), expected.end(), expected.begin(), ::toupper);
  const std::string text = client_->wait_for_text(expected);
  EXPECT_EQ(text, expected);
  const std::vector<HookEvent> seen = presses(3);
  EXPECT_EQ(
      std::count_if(seen.begin(), seen.end(), [](const HookEvent& e) { return e.key == vk::tab; }),
      1);
  EXPECT_EQ(seen.back().key, vk::letter('B'));
}

INSTANTIATE_TEST_SUITE_P(
    LockCombinations, GrabTest,
    ::testing::Values(GrabCase{"Swallowed", true, {}}, GrabCase{"Replayed", false, {}},
                      GrabCase{"SwallowedUnderCapsLock", true, {"Caps_Lock"}},
                      GrabCase{"SwallowedUnderNumLock", true, {"Num_Lock"}},
                      GrabCase{"ReplayedUnderBoth", false, {"Caps_Lock", "Num_Lock"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The grab hands a declared key over apart from the recording: keys typed
// while the handler is busy must still reach it in the order they were typed.
TEST_F(InputHookTest, KeysTypedWhileTheHandlerIsBusyKeepTheirOrderAroundAGrabbedKey) {
  swallow_ = [](const HookEvent& e) { return e.key == vk::tab; };
  dwell_ = [](const HookEvent& e) {
    if (e.kind == HookEventKind::key_press && e.key == vk::letter('A')) {
      std::this_thread::sleep_for(300ms);
    }
  };
  start_hook();
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::tab, ModifierSet{}}}});
  xdotool({"type", "--delay", "30", "x"});
  ASSERT_EQ(presses(1).size(), 1u);
  xdotool({"key", "--delay", "20", "a", "Tab", "b", "Tab", "c"});
  EXPECT_EQ(client_->wait_for_text("xabc"), "xabc");
  std::vector<VirtualKey> keys;
  for (const HookEvent& e : presses(6)) keys.push_back(e.key);
  EXPECT_THAT(keys, ::testing::ElementsAre(vk::letter('X'), vk::letter('A'), vk::tab,
                                           vk::letter('B'), vk::tab, vk::letter('C')));
}

TEST_F(InputHookTest, AKeyOutsideTheDeclarationPassesAndModifiersMustMatch) {
  swallow_ = [](const HookEvent& e) { return e.key == vk::tab || e.key == vk::letter('X'); };
  start_hook();
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::tab, ModifierSet{.shift = true}}}});
  xdotool({"type", "--delay", "30", "a"});
  ASSERT_EQ(presses(1).size(), 1u);
  // Tab alone is not declared (only Shift+Tab), nor is x.
  xdotool({"key", "--delay", "30", "Tab", "x"});
  EXPECT_EQ(client_->wait_for_text("a\tx"), "a\tx");
}

TEST_F(InputHookTest, StopReleasesTheGrabs) {
  swallow_ = [](const HookEvent& e) { return e.key == vk::tab; };
  start_hook();
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::tab, std::nullopt}}});
  xdotool({"type", "--delay", "30", "a"});
  ASSERT_EQ(presses(1).size(), 1u);
  stop_hook();
  xdotool({"key", "--delay", "30", "Tab", "b"});
  EXPECT_EQ(client_->wait_for_text("a\tb"), "a\tb");
}

// As the keyboard inverter does: while F5 is held the whole keyboard is
// declared, each 'a' is swallowed and a 'q' sent in its place.
TEST_F(InputHookTest, WhileTheWholeKeyboardIsDeclaredEachKeyIsHandledOnceAndOursGetThrough) {
  const VirtualKey trigger = vk::function_key(5);
  const SwallowSet idle{.keys = {{trigger, std::nullopt}}};
  const SwallowSet inverting{.keys = {{trigger, std::nullopt}}, .whole_keyboard = true};
  bool active = false;  // on the hook thread only
  swallow_ = [&](const HookEvent& e) {
    if (e.injected) return false;
    if (e.key == trigger) {
      active = e.kind == HookEventKind::key_press;
      hook_->declare_swallowable(active ? inverting : idle);
      return true;
    }
    if (!active || e.kind != HookEventKind::key_press || e.key != vk::letter('A')) return false;
    const Input q[] = {KeyboardInput{.vk = vk::letter('Q')},
                       KeyboardInput{.vk = vk::letter('Q'), .flags = keyeventf::keyup}};
    EXPECT_EQ(synth_->send_input(q), 2u);
    return true;
  };
  start_hook();
  hook_->declare_swallowable(idle);
  xdotool({"type", "--delay", "30", "a"});
  ASSERT_EQ(presses(1).size(), 1u);
  xdotool({"keydown", "F5"});
  // The handler sends its 'q' well before the next key comes, even on a loaded machine.
  xdotool({"key", "--delay", "200", "a", "b", "a"});
  xdotool({"keyup", "F5"});
  xdotool({"key", "--delay", "60", "a"});
  EXPECT_EQ(client_->wait_for_text("aqbqa"), "aqbqa");
  const std::vector<HookEvent> seen = presses(8);
  std::string keys;
  // Ours in lower case; F5 is 0x74, 't'.
  for (const HookEvent& e : seen) keys += static_cast<char>(e.injected ? e.key | 0x20 : e.key);
  EXPECT_EQ(keys, "AtAqBAqA");
}

// GTK, once up, drops the X errors of displays it did not open: a grab that
// the window manager refused would read as made. The hook knows each grab's
// outcome all the same, takes every combination the manager leaves free
// (Tab, but not Alt+Tab), and names the ones it cannot have, once.
class GrabsOnADesktopTest : public InputHookTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    InputHookTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // As GTK does: every error of a display that is not its own is dropped.
    previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  void TearDown() override {
    InputHookTest::TearDown();
    XSetErrorHandler(previous_);
  }

  XErrorHandler previous_ = nullptr;
};

TEST_P(GrabsOnADesktopTest, GrabsAreKnownWhateverErrorHandlerAndLeaveTheManagersKeys) {
  const bool whole_keyboard = GetParam();
  const core::LogCapture log;
  swallow_ = [](const HookEvent& e) { return e.key == vk::tab; };
  // A key hold grabs the whole keyboard; without one, Tab with any modifiers.
  start_hook(whole_keyboard ? std::make_shared<KeyHold>() : nullptr);
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::tab, std::nullopt}}});
  xdotool({"type", "--delay", "30", "a"});
  ASSERT_EQ(presses(1).size(), 1u);
  xdotool({"key", "--delay", "30", "Tab", "b"});
  EXPECT_EQ(client_->wait_for_text("ab"), "ab");
  std::vector<std::string> held;
  for (const std::string& line : log.err_lines()) {
    if (line.find("another program holds") != std::string::npos) held.push_back(line);
  }
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NE(held[0].find("Alt+Tab"), std::string::npos) << held[0];
  EXPECT_EQ(held[0].find("Alt+Tab, Alt+Tab"), std::string::npos) << held[0];
}

INSTANTIATE_TEST_SUITE_P(Grabs, GrabsOnADesktopTest, ::testing::Values(true, false),
                         [](const auto& info) {
                           return info.param ? "WholeKeyboard" : "OneKeyWithAnyModifiers";
                         });

}  // namespace
}  // namespace quillet::platform::x11
