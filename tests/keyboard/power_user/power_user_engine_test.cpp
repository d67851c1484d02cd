// The power-user group put together as the program does it, behind the
// typing engine, with the user at the simulated keyboard.
#include <gtest/gtest.h>

#include "keyboard/hook/feature_workers.h"
#include "keyboard/power_user/power_user_workers.h"
#include "keyboard/support/power_user_fixture.h"
#include "support/engine_fixture.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using platform::MouseButton;
using std::chrono::milliseconds;

// Holds the parts a whole typing engine needs around the base fixture's desktop, editor and
// executor. The constructor wires the simulated hooks to the engine and switches on the power-user
// features. Tests then act through user() and read the editor, clipboard and typed buffer.
class PowerUserEngineTest : public testing_support::PowerUserFixture {
 public:
  // The vault takes random and vault_executor, so both are declared before it and are constructed
  // first.
  PowerUserEngineTest()
      : vault(storage::VaultServices{store.dir_.path(), store.clock, random, vault_executor,
                                     [] { return false; }, [] {}}) {
    // Made in the constructor body because workers and power are declared after or beside the
    // engine pointer. By now all of them are constructed and can be handed over.
    engine = std::make_unique<TypingEngine>(
        app,
        EngineParts{desktop, *store.storage, vault, executor, store.clock, values, workers, power});
    engine->refresh_swallow_set();
    // The lambda captures this, so it may stay installed only while the fixture lives; the
    // destructor takes it off.
    desktop.hook().set_callback(
        [this](const platform::HookEvent& event) { return engine->on_hook_event(event); });
    EXPECT_TRUE(desktop.hook().install_keyboard_hook().ok());
    EXPECT_TRUE(desktop.hook().install_mouse_hook().ok());
    change_settings([](storage::Settings& s) {
      s.power_user_enabled = true;
      s.pipe_as_backspace = true;
      s.caps_lock_as_enter = true;
      s.line_cut_enabled = true;
      s.line_copy_enabled = true;
      s.keyboard_inverter_enabled = true;
    });
    // Repeated after change_settings, so that the engine's set is refreshed with the features just
    // switched on and not left as it was at construction.
    engine->refresh_swallow_set();
  }
  // Adds a check to each test that the simulated hook refused no swallow. The callback is cleared
  // because desktop belongs to the base fixture and outlives the engine that the lambda calls.
  ~PowerUserEngineTest() override {
    EXPECT_TRUE(desktop.sim_hook().refused_swallows().empty());
    desktop.hook().set_callback({});
  }

  // One step of the user: the action, 60 ms of virtual time, then the queued work. Expectations
  // after it see the finished result. A key held over several actions needs its own key_down and
  // key_up steps.
  void user(const std::function<void()>& action) {
    action();
    clock().advance(milliseconds(60));
    executor.run_all();
  }
  // The offset counts UTF-16 units, with CR and LF one each. Selecting from caret to caret leaves
  // an empty selection.
  void editor_holds(std::u16string text, std::size_t caret) {
    editor.app->focused_field().set_text(std::move(text));
    editor.app->focused_field().select(caret, caret);
  }

  core::SerialExecutor vault_executor;
  core::SystemRandom random;
  storage::VaultState vault;
  testing_support::RecordingPowerRunner power;
  IdleWorkers suggestions;
  IdleWorkers genius_and_passwords;
  std::unique_ptr<TypingEngine> engine;
  // The callback reaches the engine through this when it is called, not now: engine is still null
  // while this member is initialized.
  PowerUserWorkers power_user{{desktop, store.clock, executor, *store.storage, values, app,
                               [this] { engine->buffer().clear_typed_buffer(); },
                               store.file("cursors-replaced")}};
  FeatureWorkers workers{suggestions, genius_and_passwords, power_user};
};

// The screen and the typed buffer must stay in step: "ab" and the backslash key leave "a" in both.
// Enter then adds a line break to the editor and empties the buffer.
TEST_F(PowerUserEngineTest, BackslashErasesAndCapsLockEntersWithoutTogglingCapsLock) {
  user([&] { desktop.type("ab"); });
  user([&] { desktop.tap(vk::oem_5); });
  EXPECT_EQ(editor_text(), "a");
  EXPECT_EQ(engine->buffer().read_typed_buffer(), "a");
  user([&] { desktop.tap(vk::capital); });
  EXPECT_EQ(editor_text(), "a\r\n");
  EXPECT_FALSE(desktop.key_state(vk::capital) & platform::key_state_toggled);
  EXPECT_EQ(engine->buffer().read_typed_buffer(), "");
}

// With Shift held the key keeps its normal function and no line break is typed. Two chords are
// needed to see the cursor replaced and then put back.
TEST_F(PowerUserEngineTest, ShiftCapsLockTogglesCapsLockAndTheCursorsFollow) {
  user([&] { desktop.chord({vk::lshift}, vk::capital); });
  EXPECT_TRUE(desktop.key_state(vk::capital) & platform::key_state_toggled);
  EXPECT_TRUE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  EXPECT_EQ(editor_text(), "");
  user([&] { desktop.chord({vk::lshift}, vk::capital); });
  EXPECT_FALSE(desktop.key_state(vk::capital) & platform::key_state_toggled);
  EXPECT_FALSE(desktop.sim_cursors().replacement(platform::ocr::ibeam));
  power_user.caps_lock_cursor().restore_at_exit();
}

TEST_F(PowerUserEngineTest, CtrlCAndCtrlXTakeTheWholeLine) {
  // "one\r\n" takes offsets 0 to 4, so 6 lies after the "t" of "two". Nothing is selected; the
  // whole line with its break is copied, and the cut then joins the lines around it.
  editor_holds(u"one\r\ntwo\r\nthree", 6);
  user([&] { desktop.chord({vk::lcontrol}, vk::letter('C')); });
  EXPECT_EQ(clipboard_text(), "two\r\n");
  user([&] { desktop.chord({vk::lcontrol}, vk::letter('X')); });
  EXPECT_EQ(editor_text(), "one\r\nthree");
}

// AltGr is Ctrl+Alt: a Polish letter typed with it is text, not a line cut.
TEST_F(PowerUserEngineTest, AltGrLettersAreTypedNotTakenForLineOperations) {
  desktop.set_layout(platform::sim::polish_layout());
  editor_holds(u"one\r\ntwo", 6);
  set_clipboard("kept");
  user([&] { desktop.type("\u017A\u0107"); });  // ź with AltGr+X, ć with AltGr+C
  EXPECT_EQ(editor_text(), "one\r\nt\u017A\u0107wo");
  EXPECT_EQ(clipboard_text(), "kept");
  // The letters must reach the editor as ordinary key presses, so nothing may have been swallowed,
  // besides the clipboard being left alone.
  EXPECT_TRUE(desktop.swallowed().empty());
  desktop.set_layout(platform::sim::us_layout());
  // The same keys give no character on the US layout, so the engine takes them as Ctrl+X. The
  // caret is in the last line, which has no break of its own, and "one\r\n" remains.
  user([&] { desktop.chord({vk::lcontrol, vk::lmenu}, vk::letter('X')); });  // no text: a cut
  EXPECT_EQ(editor_text(), "one\r\n");
}

TEST_F(PowerUserEngineTest, TheInverterTypesTheMirroredKeys) {
  // F7 is held over the next five steps and switches the mirroring on. Q gives p, A gives ñ,
  // Shift+A gives Ñ, the semicolon key gives a, and space stays a space. After the release Q is q
  // again.
  user([&] { desktop.key_down(vk::function_key(7)); });
  user([&] { desktop.tap(vk::letter('Q')); });
  user([&] { desktop.tap(vk::letter('A')); });
  user([&] { desktop.chord({vk::lshift}, vk::letter('A')); });
  user([&] { desktop.tap(vk::oem_1); });
  user([&] { desktop.tap(vk::space); });
  user([&] { desktop.key_up(vk::function_key(7)); });
  user([&] { desktop.tap(vk::letter('Q')); });
  EXPECT_EQ(editor_text(), "p\u00F1\u00D1a q");
}

// A hook may hand over the keys a worker synthesized after the worker has
// ended and cleared SIMULATING (X11's does): our own keys are never taken for
// the user's power-user keys, nor mirrored again.
TEST_F(PowerUserEngineTest, OurOwnKeysAreNeitherPowerUserKeysNorMirrored) {
  // The inverter key is held so that the P below would be mirrored if it were taken for the
  // user's.
  user([&] { desktop.key_down(vk::function_key(7)); });
  // Calls the engine directly with an injected press, without the simulated desktop. The injected
  // flag is then what marks the key as ours.
  const auto ours = [&](platform::VirtualKey key) {
    return engine->on_hook_event(platform::HookEvent{
        .kind = platform::HookEventKind::key_press, .key = key, .injected = true});
  };
  const auto sent_before = desktop.sent_inputs().size();
  EXPECT_TRUE(ours(vk::oem_5));
  EXPECT_TRUE(ours(vk::capital));
  EXPECT_TRUE(ours(vk::lcontrol));
  EXPECT_TRUE(ours(vk::letter('X')));
  EXPECT_TRUE(ours(vk::letter('P')));
  executor.run_all();
  // Checked after the queue has run, since a worker started by mistake would send its input only
  // then.
  EXPECT_EQ(desktop.sent_inputs().size(), sent_before);
  user([&] { desktop.key_up(vk::function_key(7)); });
}

TEST_F(PowerUserEngineTest, AltRightClickOpensTheMenuAtTheMouseUnlessTheMainWindowHasTheFocus) {
  // Alt goes down in a step of its own, so it is already held when the click arrives.
  user([&] { desktop.key_down(vk::lmenu); });
  user([&] { desktop.click(MouseButton::right, {300, 310}); });
  user([&] { desktop.key_up(vk::lmenu); });
  EXPECT_EQ(app->state("context-menu")->position, (shell::PhysicalPosition{300, 310}));
  EXPECT_TRUE(app->state("context-menu")->visible);
  const auto shown = [&] {
    const std::vector<std::string> names = app->event_names();
    return std::find(names.begin(), names.end(), "show-context-menu") != names.end();
  };
  EXPECT_TRUE(shown());
  EXPECT_EQ(values.context_menu_source_window.load(), editor.frame);

  ASSERT_TRUE(app->window("context-menu")->hide().ok());
  ASSERT_TRUE(app->window("main")->show().ok());
  ASSERT_TRUE(app->window("main")->set_focus().ok());
  // Drops the events of the first half. Otherwise shown() would still find the first
  // "show-context-menu" and the last checks would prove nothing.
  app->clear_records();
  user([&] { desktop.key_down(vk::lmenu); });
  user([&] { desktop.click(MouseButton::right, {500, 500}); });
  user([&] { desktop.key_up(vk::lmenu); });
  EXPECT_FALSE(shown());
  EXPECT_FALSE(app->state("context-menu")->visible);
}

TEST_F(PowerUserEngineTest, TheCreateSnippetShortcutSendsTheSelection) {
  // The creator's Ctrl+C comes back through the hook like a typed one; keep
  // the line copy from taking it.
  change_settings([](storage::Settings& s) { s.line_copy_enabled = false; });
  editor.app->focused_field().set_text(u"take this");
  // Offsets 5 to 9 of "take this" are the word "this", which must come back as the content of the
  // event.
  editor.app->focused_field().select(5, 9);
  user([&] { desktop.chord({vk::lmenu, vk::lshift}, vk::letter('S')); });
  EXPECT_EQ(app->events().back().name, "open-snippet-creator");
  EXPECT_EQ(app->events().back().payload, R"({"content":"this"})");
}

}  // namespace
}  // namespace quillet::keyboard
