// The recording hook and its grabs against a real X client on a desktop: the
// user's keys (typed by xdotool) and our own XTest keys come through decoded
// and told apart, declared keys are swallowed or replayed, whatever the lock
// keys and whatever combinations the window manager holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None) clash with its names.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// Our synthesizer lends a spare key the character it types on it; a program
// that types that character afterwards may take the same key (xdotool takes
// any key that gives it), and its press is decoded with the key's mapping now.
TEST_F(InputHookTest, AKeyWeLentACharacterTypesItForAnotherProgramToo) {
  start_hook();
  const Input ours[] = {
      KeyboardInput{.scan = u'ñ', .flags = keyeventf::unicode},
      KeyboardInput{.scan = u'ñ', .flags = keyeventf::unicode | keyeventf::keyup}};
  ASSERT_EQ(synth_->send_input(ours), 2u);
  ASSERT_EQ(client_->wait_for_text("ñ"), "ñ");
  xdotool({"key", "ntilde"});
  EXPECT_EQ(client_->wait_for_text("ññ"), "ññ");
  const std::vector<HookEvent> all = presses(2);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0].injected);
  EXPECT_FALSE(all[1].injected);
  EXPECT_EQ(all[1].text, "ñ");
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

// A swallowed Caps Lock leaves the lock as it was, and our own Caps Lock, sent
// by a worker as soon as the user's key is handled, switches it: from off and
// back from on. The hook is slow to answer (a loaded machine), so the
// worker's keys are ready before the user's lock is put back; they wait for it.
TEST_F(InputHookTest, OurCapsLockSwitchesTheLockThatTheUsersSwallowedCapsLockLeft) {
  std::jthread worker;
  swallow_ = [&](const HookEvent& e) {
    if (e.injected || e.key != vk::capital) return false;
    if (e.kind == HookEventKind::key_press) {
      worker = std::jthread([&] {
        const Input ours[] = {KeyboardInput{.vk = vk::capital},
                              KeyboardInput{.vk = vk::capital, .flags = keyeventf::keyup}};
        EXPECT_EQ(synth_->send_input(ours), 2u);
      });
      std::this_thread::sleep_for(200ms);
    }
    return true;
  };
  start_hook();
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::capital, std::nullopt}}});
  wait_until_listening();
  const auto locked = [&] { return (synth_->key_state(vk::capital) & key_state_toggled) != 0; };
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before ? "from on" : "from off");
    ASSERT_EQ(locked(), before);
    const std::size_t seen = presses(0).size();
    xdotool({"key", "Caps_Lock"});
    // The user's press and ours have come through.
    EXPECT_EQ(presses(seen + 2).size(), seen + 2);
    worker.join();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (locked() == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(locked(), before);
  }
}

// A release of ours that never came back (the server drops the release of a
// key that is not down) leaves a note: the user's next Caps Lock release is
// the user's all the same, and the lock it undoes is put back.
TEST_F(InputHookTest, AReleaseOfOursThatNeverCameLeavesTheUsersCapsLockTheirs) {
  swallow_ = [](const HookEvent& e) { return !e.injected && e.key == vk::capital; };
  start_hook();
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::capital, std::nullopt}}});
  wait_until_listening();
  const auto locked = [&] { return (synth_->key_state(vk::capital) & key_state_toggled) != 0; };
  const Input on[] = {KeyboardInput{.vk = vk::capital},
                      KeyboardInput{.vk = vk::capital, .flags = keyeventf::keyup}};
  ASSERT_EQ(synth_->send_input(on), 2u);
  ASSERT_EQ(presses(1).size(), 1u);
  ASSERT_TRUE(locked());
  const Input up[] = {KeyboardInput{.vk = vk::capital, .flags = keyeventf::keyup}};
  ASSERT_EQ(synth_->send_input(up), 1u);
  // The hook has handled the Caps Lock release once the next key has come.
  xdotool({"key", "--delay", "30", "Caps_Lock", "b"});
  ASSERT_EQ(presses(3).size(), 3u);
  EXPECT_TRUE(locked());
}

// While the hook is slow to hand over our own Shift, the keyboard stays frozen
// with the rest of our keys queued behind it and the server's state still
// shows that Shift down: the next capital letter gets a Shift of its own.
TEST_F(InputHookTest, CapitalsTypedWhileOurShiftWaitsInTheServerEachGetTheirShift) {
  dwell_ = [](const HookEvent& e) {
    if (e.injected && e.kind == HookEventKind::key_press && e.key == vk::lshift) {
      std::this_thread::sleep_for(300ms);
    }
  };
  start_hook();
  hook_->declare_swallowable(SwallowSet{.whole_keyboard = true});
  wait_until_listening();
  const Input capitals[] = {
      KeyboardInput{.scan = u'A', .flags = keyeventf::unicode},
      KeyboardInput{.scan = u'A', .flags = keyeventf::unicode | keyeventf::keyup},
      KeyboardInput{.scan = u'b', .flags = keyeventf::unicode},
      KeyboardInput{.scan = u'b', .flags = keyeventf::unicode | keyeventf::keyup},
      KeyboardInput{.scan = u'S', .flags = keyeventf::unicode},
      KeyboardInput{.scan = u'S', .flags = keyeventf::unicode | keyeventf::keyup}};
  ASSERT_EQ(synth_->send_input(capitals), 6u);
  EXPECT_EQ(client_->wait_for_text("AbS"), "AbS");
}

// The user clicks while a press of theirs waits frozen under our key grab:
// our button grab begins after the press, and the answer to the press must
// still let the keyboard go on.
TEST_F(InputHookTest, AClickWhileAGrabbedPressWaitsLeavesTheKeyboardFree) {
  bool clicked = false;
  dwell_ = [&](const HookEvent& e) {
    if (e.key != vk::letter('Q') || clicked) return;
    clicked = true;
    xdotool({"click", "3"});
  };
  swallow_ = [](const HookEvent& e) { return e.kind == HookEventKind::button_press; };
  start_hook();
  hook_->declare_swallowable(
      SwallowSet{.keys = {{vk::letter('Q'), std::nullopt}}, .alt_right_button = true});
  // The hook thread applies the declaration after the key it handles first,
  // and so before the second.
  xdotool({"type", "--delay", "30", "aa"});
  ASSERT_EQ(presses(2).size(), 2u);
  xdotool({"keydown", "alt", "key", "q", "keyup", "alt"});
  xdotool({"type", "--delay", "30", "b"});
  EXPECT_EQ(client_->wait_for_text("aab"), "aab");
  EXPECT_TRUE(clicked);
}

XEvent next_event_of_type(Display* d, int type) {
  XEvent event;
  do {
    XNextEvent(d, &event);
  } while (event.type != type);
  return event;
}

// Another client's grab on the root that lets a press go on hands it to our
// grab on the focused top-level window. When the server played a pointer
// release it held meanwhile (under that client's button grab), our grab
// begins at the release's time, after the press's: our answer must still let
// the keyboard go on.
TEST_F(InputHookTest, APressHandedDownByAnotherClientsGrabLeavesTheKeyboardFree) {
  start_hook();
  // Refused on the root (the manager holds Alt+Tab), Tab is grabbed on the
  // top-level windows.
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::tab, std::nullopt}}});
  // The hook thread applies the declaration after the key it handles first,
  // and so before the second.
  xdotool({"type", "--delay", "30", "aa"});
  ASSERT_EQ(presses(2).size(), 2u);

  Display* other = connection_->display();
  const Window root = connection_->root();
  const KeyCode tab = XKeysymToKeycode(other, XK_Tab);
  const KeyCode shift = XKeysymToKeycode(other, XK_Shift_L);
  {
    ErrorTrap trap(other);
    XGrabKey(other, tab, ShiftMask, root, False, GrabModeAsync, GrabModeSync);
    XGrabButton(other, 1, ShiftMask, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeSync,
                GrabModeAsync, None, None);
    ASSERT_FALSE(trap.failed()) << "Shift+Tab or Shift+click is held already";
  }
  // A press let go on is taken down the windows under the pointer.
  XWarpPointer(other, None, client_->window(), 0, 0, 0, 0, 10, 10);
  XTestFakeKeyEvent(other, shift, True, 0);
  XTestFakeKeyEvent(other, tab, True, 0);
  const Time pressed = next_event_of_type(other, KeyPress).xkey.time;
  XTestFakeButtonEvent(other, 1, True, 0);
  const Time clicked = next_event_of_type(other, ButtonPress).xbutton.time;
  // The release, held by the server while the pointer is frozen, comes a
  // few milliseconds after the press.
  std::this_thread::sleep_for(20ms);
  XTestFakeButtonEvent(other, 1, False, 0);
  XTestFakeKeyEvent(other, tab, False, 0);
  XTestFakeKeyEvent(other, shift, False, 0);
  XSync(other, False);
  XAllowEvents(other, AsyncPointer, clicked);
  XAllowEvents(other, ReplayKeyboard, pressed);
  XSync(other, False);

  xdotool({"type", "--delay", "30", "b"});
  EXPECT_EQ(client_->wait_for_text("aa\tb"), "aa\tb");
  const std::vector<HookEvent> seen = presses(5);
  EXPECT_EQ(
      std::count_if(seen.begin(), seen.end(), [](const HookEvent& e) { return e.key == vk::tab; }),
      1);
}

// GTK, once up, drops the X errors of displays it did not open: a grab that
// the window manager refused would read as made. The hook knows each grab's
// outcome all the same, takes every combination the manager leaves free
// (Tab, but not Alt+Tab), and names the ones it cannot have, once, also when
// its grabs were let go and taken again.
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
  // The grabs let go and taken again (as while one of our windows has the
  // focus) leave the same combinations held: named once still.
  hook_->declare_swallowable(SwallowSet{});
  xdotool({"type", "--delay", "30", "c"});
  ASSERT_EQ(presses(4).size(), 4u);
  hook_->declare_swallowable(SwallowSet{.keys = {{vk::tab, std::nullopt}}});
  xdotool({"type", "--delay", "30", "d"});
  ASSERT_EQ(presses(5).size(), 5u);
  xdotool({"key", "--delay", "30", "Tab", "e"});
  EXPECT_EQ(client_->wait_for_text("abcde"), "abcde");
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
