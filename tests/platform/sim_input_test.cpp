// The simulated desktop's input road: the user's keys and synthesized records go
// through the hook (which may swallow them) before they reach the application.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sim/sim_desktop.h"

namespace quillet::platform::sim {
namespace {

// One hook event copied by value, so a test can check it after the callback has returned. An empty
// `text` means the press typed nothing, as with a dead key or a lone high surrogate.
struct SeenEvent {
  HookEventKind kind;
  VirtualKey key;
  std::optional<std::string> text;
  bool injected = false;
  std::uintptr_t extra_info = 0;
  bool dead_key = false;
};

// A desktop with an editor in front and a hook that records every event and
// swallows the keys listed in `swallow`.
class SimInputTest : public ::testing::Test {
 protected:
  SimInputTest() : editor(desktop.open_editor()) {
    // No fixture test runs the message loop, so the callback runs inside the call that sends the
    // input. It takes `mutex` itself, so a test must not hold that lock while it types, clicks or
    // sends records.
    desktop.hook().set_callback([this](const HookEvent& event) -> std::optional<HookEvent> {
      std::lock_guard lock(mutex);
      // Recorded before the decision below, so a swallowed press still shows up in `seen`.
      seen.push_back(
          {event.kind, event.key, event.text, event.injected, event.extra_info, event.dead_key});
      // Only presses are swallowed; the release of the same key is passed on. An empty result asks
      // the hook to swallow, which works only for keys also covered by declare_swallowable().
      if (event.kind == HookEventKind::key_press && swallow.contains(event.key)) {
        return std::nullopt;
      }
      return event;
    });
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(desktop.hook().install_keyboard_hook().ok());
    EXPECT_TRUE(desktop.hook().install_mouse_hook().ok());
  }

  // Releases and mouse events are left out, so indexes into the result count key presses only,
  // modifiers included.
  std::vector<SeenEvent> presses() {
    std::lock_guard lock(mutex);
    std::vector<SeenEvent> out;
    for (const SeenEvent& e : seen) {
      if (e.kind == HookEventKind::key_press) out.push_back(e);
    }
    return out;
  }

  // Must stay declared before `editor`, whose initializer already calls open_editor() on it.
  SimDesktop desktop;
  EditorWindow editor;
  std::mutex mutex;
  std::vector<SeenEvent> seen;
  std::set<VirtualKey> swallow;
};

TEST_F(SimInputTest, TypedTextReachesTheEditorAndTheHookSeesItsText) {
  desktop.type("Hi, you!");
  EXPECT_EQ(desktop.text_of(editor.edit), "Hi, you!");
  const std::vector<SeenEvent> keys = presses();
  ASSERT_FALSE(keys.empty());
  // The capital H needs Shift, whose press comes first: index 0 is Shift, 1 is H and 2 is the
  // unshifted i.
  EXPECT_EQ(keys.front().key, vk::lshift);
  EXPECT_EQ(keys[1].key, vk::letter('H'));
  EXPECT_EQ(keys[1].text, "H");
  EXPECT_EQ(keys[2].text, "i");
}

TEST_F(SimInputTest, SwallowedKeyNeverReachesTheApplication) {
  swallow.insert(vk::letter('X'));
  // Both steps are needed: `swallow` makes the callback ask, and the declaration lets the hook
  // obey. The empty ModifierSet covers X only with no modifier held.
  desktop.hook().declare_swallowable({.keys = {{vk::letter('X'), ModifierSet{}}}});
  desktop.type("axb");
  EXPECT_EQ(desktop.text_of(editor.edit), "ab");
  // One and not two, since the callback lets the release of X through.
  EXPECT_EQ(desktop.swallowed_events(), 1);
  // The swallowed press did not change the key state either.
  EXPECT_EQ(desktop.key_state(vk::letter('X')) & key_state_down, 0);
}

TEST_F(SimInputTest, SynthesizedInputComesBackThroughTheHook) {
  desktop.type("abc");
  const Input backspaces[] = {key_down(vk::back), key_up(vk::back), key_down(vk::back),
                              key_up(vk::back)};
  // The count is of records, not keystrokes: two presses and two releases make 4, and the two
  // presses cut "abc" to "a".
  EXPECT_EQ(desktop.send_input(backspaces), 4u);
  EXPECT_EQ(desktop.text_of(editor.edit), "a");
  const std::vector<SeenEvent> keys = presses();
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[keys.size() - 1].key, vk::back);
  EXPECT_EQ(keys[keys.size() - 2].key, vk::back);
  // Synthesized keys can be swallowed like the user's.
  swallow.insert(vk::back);
  // With nullopt in place of a ModifierSet the key is covered whatever modifiers are held.
  desktop.hook().declare_swallowable({.keys = {{vk::back, std::nullopt}}});
  // Swallowed records still count as inserted, so the result stays 4 although the text no longer
  // changes.
  EXPECT_EQ(desktop.send_input(backspaces), 4u);
  EXPECT_EQ(desktop.text_of(editor.edit), "a");
}

TEST_F(SimInputTest, GenericCtrlIsSeenAsLeftCtrlAndPastes) {
  ASSERT_TRUE(desktop.sim_clipboard().open().ok());
  ASSERT_TRUE(desktop.sim_clipboard().empty().ok());
  // "ok" as little-endian UTF-16, two bytes a unit, closed by a zero unit.
  const std::vector<std::uint8_t> block = {'o', 0, 'k', 0, 0, 0};
  ASSERT_EQ(desktop.sim_clipboard().set_data(cf_unicodetext, block), ClipboardWrite::done);
  ASSERT_TRUE(desktop.sim_clipboard().close().ok());

  const Input ctrl_v[] = {key_down(vk::control), key_down(vk::letter('V')), key_up(vk::letter('V')),
                          key_up(vk::control)};
  EXPECT_EQ(desktop.send_input(ctrl_v), 4u);
  EXPECT_EQ(desktop.text_of(editor.edit), "ok");
  const std::vector<SeenEvent> keys = presses();
  ASSERT_EQ(keys.size(), 2u);
  // The record named the generic Ctrl key, but the hook is given the left one, so hook code has to
  // compare against the sided key.
  EXPECT_EQ(keys[0].key, vk::lcontrol);
  // V is the 22nd letter, and 22 is 0x16.
  EXPECT_EQ(keys[1].text, "\x16");  // Ctrl+V types its control character
}

TEST_F(SimInputTest, UnicodeRecordsArriveAsPacketsAndJoinSurrogatePairs) {
  // Three UTF-16 units, one for é and two surrogates for the emoji, which makes six records and
  // three presses.
  const std::u16string text = u"é😀";
  std::vector<Input> records;
  for (char16_t unit : text) {
    // The character travels in `scan` while `vk` stays 0; the hook reports such a record as
    // vk::packet.
    records.push_back(KeyboardInput{.vk = 0, .scan = unit, .flags = keyeventf::unicode});
    records.push_back(
        KeyboardInput{.vk = 0, .scan = unit, .flags = keyeventf::unicode | keyeventf::keyup});
  }
  EXPECT_EQ(desktop.send_input(records), records.size());
  EXPECT_EQ(desktop.text_of(editor.edit), "é😀");
  const std::vector<SeenEvent> keys = presses();
  ASSERT_EQ(keys.size(), 3u);
  for (const SeenEvent& e : keys) EXPECT_EQ(e.key, vk::packet);
  EXPECT_EQ(keys[0].text, "é");
  EXPECT_EQ(keys[1].text, std::nullopt);  // the high surrogate alone types nothing yet
  // The low surrogate completes the pair, so its press carries the whole character.
  EXPECT_EQ(keys[2].text, "😀");
}

TEST_F(SimInputTest, ShortSendInputCountInsertsOnlyTheFirstRecords) {
  // Three of the four records take in the whole V keystroke and stop just before the last one.
  desktop.limit_next_send_input(3);
  const Input ctrl_v[] = {key_down(vk::control), key_down(vk::letter('V')), key_up(vk::letter('V')),
                          key_up(vk::control)};
  EXPECT_EQ(desktop.send_input(ctrl_v), 3u);
  // The Ctrl release was never inserted: Ctrl stays down.
  EXPECT_NE(desktop.key_state(vk::control) & key_state_down, 0);
  // The limit holds for one call only; every call is recorded whole.
  EXPECT_EQ(desktop.send_input(std::span(ctrl_v).last(1)), 1u);
  EXPECT_EQ(desktop.key_state(vk::control) & key_state_down, 0);
  const auto sent = desktop.sent_inputs();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].size(), 4u);
}

TEST_F(SimInputTest, AltGrOnTheGermanLayoutSendsLeftCtrlAndTypesTheThirdLevel) {
  desktop.set_layout(german_layout());
  // Only right Alt and Q are pressed here. The layout adds the left Ctrl press that the hook sees
  // first, so Q comes at index 2.
  desktop.chord({vk::rmenu}, vk::letter('Q'));
  desktop.type("ü€");
  EXPECT_EQ(desktop.text_of(editor.edit), "@ü€");
  const std::vector<SeenEvent> keys = presses();
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(keys[0].key, vk::lcontrol);
  EXPECT_EQ(keys[1].key, vk::rmenu);
  EXPECT_EQ(keys[2].text, "@");
}

TEST_F(SimInputTest, CapsLockTogglesOnPressAndShiftsLetters) {
  desktop.tap(vk::capital);
  // Compared for equality, so this also shows that the down bit is clear again after the tap.
  EXPECT_EQ(desktop.key_state(vk::capital), key_state_toggled);
  desktop.tap(vk::letter('A'));
  // Shift and Caps Lock cancel out for a letter, giving "b", while the digit after it ignores Caps
  // Lock and stays "1".
  desktop.chord({vk::lshift}, vk::letter('B'));
  desktop.tap(vk::digit('1'));
  EXPECT_EQ(desktop.text_of(editor.edit), "Ab1");
  swallow.insert(vk::capital);
  desktop.hook().declare_swallowable({.keys = {{vk::capital, std::nullopt}}});
  desktop.tap(vk::capital);
  // Still toggled from the first tap: the swallowed press did not switch it off.
  EXPECT_EQ(desktop.key_state(vk::capital), key_state_toggled);
}

TEST_F(SimInputTest, ClickBringsTheWindowUnderTheMouseForward) {
  const FormWindow form = desktop.open_form();
  ASSERT_EQ(desktop.foreground_window(), form.frame);
  // Placed far from the point (500, 500), so the first click below cannot land in it.
  desktop.open_window({.class_name = u"Other", .rect = {2000, 2000, 2100, 2100}},
                      std::make_shared<FormApp>(1), false);
  // Both windows cover (500, 500); the form is in front.
  desktop.click(MouseButton::left, {500, 500});
  EXPECT_EQ(desktop.foreground_window(), form.frame);
  // The editor is put in front first, so that the last click has a foreground window to change.
  ASSERT_TRUE(desktop.set_foreground_window(editor.frame));
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
  desktop.click(MouseButton::left, {2050, 2050});
  EXPECT_NE(desktop.foreground_window(), editor.frame);
  EXPECT_EQ(desktop.cursor_pos(), (Point{2050, 2050}));
}

TEST_F(SimInputTest, MouseRecordsBecomeHookEvents) {
  const Input records[] = {
      MouseInput{.dx = 10, .dy = -5, .flags = mouseeventf::move},
      MouseInput{.flags = mouseeventf::rightdown | mouseeventf::rightup},
      MouseInput{.mouse_data = static_cast<std::uint32_t>(-120), .flags = mouseeventf::wheel}};
  // The move below is relative: (100, 100) plus (10, -5) gives (110, 95). Setting the position
  // directly adds no event to `seen`.
  ASSERT_TRUE(desktop.set_cursor_pos({100, 100}).ok());
  EXPECT_EQ(desktop.send_input(records), 3u);
  EXPECT_EQ(desktop.cursor_pos(), (Point{110, 95}));
  // Taken only after send_input() has returned, because the callback locks the same non-recursive
  // mutex.
  std::lock_guard lock(mutex);
  // Three records make four events: one move, two for the button and one for the wheel.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, HookEventKind::mouse_move);
  EXPECT_EQ(seen[1].kind, HookEventKind::button_press);
  EXPECT_EQ(seen[2].kind, HookEventKind::button_release);
  EXPECT_EQ(seen[3].kind, HookEventKind::wheel);
}

TEST_F(SimInputTest, SwallowOutsideTheDeclaredSetIsRefusedAndRecorded) {
  swallow = {vk::letter('X'), vk::letter('Y')};
  desktop.hook().declare_swallowable({.keys = {{vk::letter('X'), std::nullopt}}});
  // The declaration covers X with any modifiers, so x and Shift+X are both swallowed. The swallow
  // of y is refused, and y is typed.
  desktop.type("xyX");
  EXPECT_EQ(desktop.text_of(editor.edit), "y");
  const std::vector<HookEvent> refused = desktop.sim_hook().refused_swallows();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].key, vk::letter('Y'));
  // Exact modifiers: X with Shift is not declared when only plain X is.
  desktop.hook().declare_swallowable({.keys = {{vk::letter('X'), ModifierSet{}}}});
  desktop.type("X");
  EXPECT_EQ(desktop.text_of(editor.edit), "yX");
  desktop.hook().declare_swallowable({.whole_keyboard = true});
  desktop.type("yX");
  // This is the text from before, not what was just typed: had the last two keys passed, it would
  // read "yXyX".
  EXPECT_EQ(desktop.text_of(editor.edit), "yX");
}

TEST(SwallowSetTest, ButtonsNeedTheAltRightDeclaration) {
  HookEvent press{.kind = HookEventKind::button_press, .button = MouseButton::right};
  HookEvent release{.kind = HookEventKind::button_release, .button = MouseButton::right};
  const SwallowSet none;
  const SwallowSet alt_right{.alt_right_button = true};
  EXPECT_FALSE(none.allows(press, {.alt = true}));
  EXPECT_TRUE(alt_right.allows(press, {.alt = true}));
  EXPECT_FALSE(alt_right.allows(press, {}));
  // The release is allowed with Alt already up, so letting go of Alt before the button does not
  // split the pair.
  EXPECT_TRUE(alt_right.allows(release, {}));
  press.button = MouseButton::left;
  EXPECT_FALSE(alt_right.allows(press, {.alt = true}));
  // The whole keyboard does not include the mouse.
  EXPECT_FALSE(
      SwallowSet{.whole_keyboard = true}.allows(HookEvent{.kind = HookEventKind::mouse_move}, {}));
}

TEST_F(SimInputTest, SynthesizedEventsAreMarkedWithTheirExtraInformation) {
  desktop.type("a");
  // Only the press carries the extra value; the release that follows is filtered out by presses().
  const Input records[] = {KeyboardInput{.vk = vk::letter('B'), .extra_info = 0x51},
                           key_up(vk::letter('B'))};
  desktop.send_input(records);
  const std::vector<SeenEvent> keys = presses();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].injected);
  EXPECT_TRUE(keys[1].injected);
  EXPECT_EQ(keys[1].extra_info, 0x51u);
}

TEST_F(SimInputTest, GermanDeadCircumflexComposesWithTheNextKey) {
  desktop.set_layout(german_layout());
  // The circumflex waits for the next key: with A it gives "â", with space a bare "^", and with X,
  // which has no accented form, both characters "^x".
  for (VirtualKey key :
       {vk::oem_5, vk::letter('A'), vk::oem_5, vk::space, vk::oem_5, vk::letter('X')}) {
    desktop.tap(key);
  }
  EXPECT_EQ(desktop.text_of(editor.edit), "â^^x");
  const std::vector<SeenEvent> keys = presses();
  ASSERT_EQ(keys.size(), 6u);
  // Even indexes are the dead key, which types nothing itself; odd ones carry the composed text.
  EXPECT_TRUE(keys[0].dead_key);
  EXPECT_FALSE(keys[0].text);
  EXPECT_EQ(keys[1].text, "â");
  EXPECT_EQ(keys[3].text, "^");
  EXPECT_EQ(keys[5].text, "^x");
}

TEST(SimHookThreadTest, EventsRunOnTheWaitingHookThreadAndOnlyQuitEndsTheLoop) {
  SimDesktop desktop;
  const EditorWindow editor = desktop.open_editor();
  // Atomic because the callback may write it on either thread while the test thread reads it.
  std::atomic<std::thread::id> callback_thread;
  std::thread hook_thread([&] {
    desktop.hook().set_callback([&](const HookEvent& event) -> std::optional<HookEvent> {
      callback_thread = std::this_thread::get_id();
      // Q is swallowed so that the probing loop below leaves no text behind, however many rounds
      // it takes.
      if (event.key == vk::letter('Q')) return std::nullopt;
      return event;
    });
    // Declared before the hook is in: the typing below starts once it is.
    desktop.hook().declare_swallowable({.keys = {{vk::letter('Q'), ModifierSet{}}}});
    ASSERT_TRUE(desktop.hook().install_keyboard_hook().ok());
    desktop.hook().run_message_loop();
  });
  const std::thread::id hook_id = hook_thread.get_id();
  while (!desktop.sim_hook().keyboard_hook_installed()) std::this_thread::yield();
  // Events sent before the thread waits run inline; keep typing until one ran there.
  while (callback_thread.load() != hook_id) desktop.type("q");
  desktop.type("ok");
  EXPECT_EQ(callback_thread.load(), hook_id);
  EXPECT_EQ(desktop.text_of(editor.edit), "ok");
  desktop.sim_hook().post_message();
  while (desktop.sim_hook().messages_taken() == 0) std::this_thread::yield();
  // A message other than quit has been taken by now, and the hook must still let typing through.
  desktop.type("!");
  EXPECT_EQ(desktop.text_of(editor.edit), "ok!");
  // run_message_loop() returns only on quit, so the join would otherwise wait forever. The join
  // also has to come before the locals captured by reference go away.
  desktop.sim_hook().post_quit();
  hook_thread.join();
}

TEST(SimHookInstallTest, RefusedHooksReportTheSystemCode) {
  SimDesktop desktop;
  desktop.sim_hook().refuse_keyboard_hook(5);
  const SysStatus keyboard = desktop.hook().install_keyboard_hook();
  ASSERT_FALSE(keyboard.ok());
  EXPECT_EQ(keyboard.error().code, 5u);
  // A refused installation must not leave the hook marked as installed.
  EXPECT_FALSE(desktop.sim_hook().keyboard_hook_installed());
  desktop.sim_hook().refuse_mouse_hook(1428);
  EXPECT_EQ(desktop.hook().install_mouse_hook().error().code, 1428u);
}

TEST(SimHookInstallTest, WithoutAnInstalledHookEveryKeyPasses) {
  SimDesktop desktop;
  const EditorWindow editor = desktop.open_editor();
  // This callback would swallow everything, but it is not consulted because no hook was installed.
  desktop.hook().set_callback([](const HookEvent&) { return std::optional<HookEvent>(); });
  desktop.type("abc");
  EXPECT_EQ(desktop.text_of(editor.edit), "abc");
}

}  // namespace
}  // namespace quillet::platform::sim
