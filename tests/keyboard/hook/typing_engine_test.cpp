// The typing engine as a user at the keyboard meets it: key sequences on the
// simulated desktop against the editor's text, the typed buffer and what was
// swallowed; expansions by typing; the workers other features provide and the
// power snippet runner, started with the right arguments.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sim/keyboard_layout.h"
#include "support/engine_fixture.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using platform::HookEvent;
using platform::HookEventKind;
using platform::MouseButton;
using std::chrono::milliseconds;
using testing_support::EngineFixture;

// A point inside the editor's text, away from the popup's place.
constexpr platform::Point kInEditor{400, 400};

// One row of the table. The keys function gets the whole fixture, so a row can also change the
// layout, let time pass or hand events straight to the engine. The two strings are the end state
// and may differ, because many keys empty the buffer and leave the editor's text alone.
struct KeySequence {
  const char* name;
  std::function<void(EngineFixture&)> keys;
  std::string editor;
  std::string buffer;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeySequence. Without it a failing row would be printed as raw bytes.
void PrintTo(const KeySequence& sequence, std::ostream* out) {
  *out << sequence.name;
}

// EngineFixture already brings the testing::Test base, so only the parameter interface is added.
// TestWithParam would bring a second Test base and make its members ambiguous.
class KeySequenceTest : public EngineFixture, public ::testing::WithParamInterface<KeySequence> {};

TEST_P(KeySequenceTest, EditorAndBufferStayInStep) {
  GetParam().keys(*this);
  EXPECT_EQ(editor_text(), GetParam().editor);
  EXPECT_EQ(buffer(), GetParam().buffer);
}

// Goes round the simulated desktop: the engine sees the key go down, while the desktop does not
// hold it and no release follows. That is how the rows below imitate a modifier whose release got
// lost.
void press_directly(EngineFixture& f, platform::VirtualKey key) {
  (void)f.engine->on_hook_event(HookEvent{.kind = HookEventKind::key_press, .key = key});
}

const KeySequence kSequences[] = {
    {"LettersWithShift", [](EngineFixture& f) { f.type("Hello"); }, "Hello", "Hello"},
    {"SpacesArePushed", [](EngineFixture& f) { f.type("a b"); }, "a b", "a b"},
    {"BackspacePops",
     [](EngineFixture& f) {
       f.type("abc");
       f.tap(vk::back);
     },
     "ab", "ab"},
    {"CtrlBackspaceClears",
     [](EngineFixture& f) {
       // The simulated editor deletes one character here, yet the engine drops its whole buffer
       // instead of popping one, so "ab cd" ends as "ab c" beside an empty buffer.
       f.type("ab cd");
       f.chord({vk::lcontrol}, vk::back);
     },
     "ab c", ""},
    {"LeftMovesTheCaretAndClears",
     [](EngineFixture& f) {
       // The caret ends up between 'b' and 'c', so 'x' lands inside the word. The buffer holds
       // what was typed since the move, not the text before the caret.
       f.type("abc");
       f.tap(vk::left);
       f.type("x");
     },
     "abxc", "x"},
    {"RightClears",
     [](EngineFixture& f) {
       f.type("ab");
       f.tap(vk::right);
       f.type("c");
     },
     "abc", "c"},
    {"DownWithThePopupHiddenClears",
     [](EngineFixture& f) {
       f.type("ab");
       f.tap(vk::down);
       f.type("c");
     },
     "abc", "c"},
    {"DeleteKeepsTheBuffer",
     [](EngineFixture& f) {
       // The caret is at the end, so Delete removes nothing, and the buffer still matches the text
       // before the caret.
       f.type("abc");
       f.tap(vk::delete_key);
     },
     "abc", "abc"},
    {"EnterClears",
     [](EngineFixture& f) {
       f.type("ab");
       f.tap(vk::return_key);
       f.type("c");
     },
     "ab\r\nc", "c"},
    {"EscapeWithThePopupHiddenClearsAndPasses",
     [](EngineFixture& f) {
       f.type("ab");
       f.tap(vk::escape);
     },
     "ab", ""},
    {"CtrlLetterClears",
     [](EngineFixture& f) {
       f.type("ab");
       f.chord({vk::lcontrol}, vk::letter('A'));
     },
     "ab", ""},
    {"ClickMovesTheCaretAndClears",
     [](EngineFixture& f) {
       f.type("abc");
       // The click is given in screen coordinates, so it starts from the edit control's own origin
       // and the row holds wherever the window stands. Nine pixels to the right puts the caret
       // after 'a', hence "axbc".
       const platform::Point origin = *f.desktop.client_to_screen(f.editor.edit, {0, 0});
       f.click(MouseButton::left, {origin.x + 9, origin.y + 4});
       f.type("x");
     },
     "axbc", "x"},
    {"AltGrQOnTheGermanLayoutTypesAtAndClears",
     [](EngineFixture& f) {
       // '@' is AltGr+Q on this layout, and Windows reports AltGr as Ctrl plus Alt. The character
       // reaches the editor, but the buffer loses the 'a' before it and does not gain the '@'.
       f.desktop.set_layout(platform::sim::german_layout());
       f.type("a@");
     },
     "a@", ""},
    {"GermanDeadKeyComposes",
     [](EngineFixture& f) {
       f.desktop.set_layout(platform::sim::german_layout());
       // On the German layout this key is the dead circumflex. It yields no text by itself; the
       // following A does, and the buffer must receive the composed 'â' as one character.
       f.tap(vk::oem_5);
       f.tap(vk::letter('A'));
       f.type("x");
     },
     "âx", "âx"},
    {"SameLetterTypedTwice30MsApartIsPushedTwice",
     [](EngineFixture& f) {
       // A tap includes the release, so the second press is a new one although it comes only 30 ms
       // later. Compare the held letter below, where no release lies between the presses.
       f.desktop.tap(vk::letter('A'));
       f.wait(milliseconds(30));
       f.desktop.tap(vk::letter('A'));
       f.wait(milliseconds(60));
       f.type("b");
     },
     "aab", "aab"},
    {"SameLetter60MsApartIsPushedTwice", [](EngineFixture& f) { f.type("aa"); }, "aa", "aa"},
    {"HeldLetterRepeatsReachTheEditorAndClear",
     [](EngineFixture& f) {
       // Four presses without a release, 33 ms apart, are an auto-repeat. The editor takes them as
       // text, while the buffer ends empty rather than with four letters.
       for (int i = 0; i < 4; ++i) {
         f.desktop.key_down(vk::letter('A'));
         f.wait(milliseconds(33));
       }
       f.desktop.key_up(vk::letter('A'));
     },
     "aaaa", ""},
    {"HeldBackspaceClears",
     [](EngineFixture& f) {
       f.type("abcd");
       // The editor loses three characters, "abcd" to "a". The buffer does not follow one by one:
       // once the key repeats it is emptied.
       for (int i = 0; i < 3; ++i) {
         f.desktop.key_down(vk::back);
         f.wait(milliseconds(33));
       }
       f.desktop.key_up(vk::back);
     },
     "a", ""},
    {"StuckCtrlIsResetAfterFourSeconds",
     [](EngineFixture& f) {
       // Ctrl stays down for the engine alone. After five seconds, past the four-second limit, it
       // is dropped in time for 'x' to count as plain typing.
       press_directly(f, vk::lcontrol);
       f.wait(std::chrono::seconds(5));
       f.type("x");
     },
     "x", "x"},
    {"CtrlStillDownAfter3900Ms",
     [](EngineFixture& f) {
       press_directly(f, vk::lcontrol);
       // Just under the limit Ctrl still counts as held, so the letters do not enter the buffer.
       // The editor gets them, since the desktop never had Ctrl down.
       f.wait(milliseconds(3900));
       f.type("ab");
     },
     "ab", ""},
};

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeySequenceTest, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

class TypingEngineTest : public EngineFixture {};

// The reset is reported once although the key that follows is handled normally. The whole output
// is compared, so any additional line logged on this path fails the test.
TEST_F(TypingEngineTest, StuckModifiersAreLogged) {
  press_directly(*this, vk::lcontrol);
  wait(std::chrono::seconds(5));
  type("x");
  EXPECT_EQ(log.out_lines(),
            std::vector<std::string>{"[KeyboardHook] Detected stuck modifiers (ctrl=true, "
                                     "alt=false, meta=false), resetting..."});
}

TEST_F(TypingEngineTest, SpaceAfterAnAbbreviationExpandsIt) {
  add_snippet("sig", "Best regards, Ann");
  type("Hi sig ");
  // The buffer is already empty before the worker has sent anything. The same check after
  // run_workers shows that the sent Backspaces and Ctrl+V do not find their way back into it.
  EXPECT_EQ(buffer(), "");
  run_workers();
  EXPECT_EQ(editor_text(), "Hi Best regards, Ann");
  EXPECT_EQ(buffer(), "");
  // The Backspaces in one call, then Ctrl+V in one call.
  const auto sent = desktop.sent_inputs();
  ASSERT_EQ(sent.size(), 2u);
  // The Space was not swallowed, so four characters must go: "sig" and the Space. Four Backspaces,
  // each a press and a release, make eight inputs; Ctrl+V makes four. "Hi " is left alone.
  EXPECT_EQ(sent[0].size(), 8u);
  EXPECT_EQ(sent[1].size(), 4u);
  const auto events = app->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "expand-snippet");
  EXPECT_EQ(events.back().payload,
            R"({"snippet_id":"id-sig","content":"Best regards, Ann","chars_to_delete":4})");
  EXPECT_EQ(store.storage->find_snippet("id-sig").value()->use_count, 1u);
}

// A swallowed Tab never reaches the editor, so just the abbreviation's own letters have to be
// deleted. The final text would show a stray tab or a missing deletion.
TEST_F(TypingEngineTest, TabAfterAnAbbreviationIsSwallowed) {
  add_snippet("sig", "Signature");
  type("sig");
  tap(vk::tab);
  EXPECT_EQ(buffer(), "");
  run_workers();
  EXPECT_EQ(editor_text(), "Signature");
  EXPECT_TRUE(workers.calls().empty());  // no partial match
}

TEST_F(TypingEngineTest, TabWithoutAMatchGoesToThePartialMatch) {
  type("zz");
  tap(vk::tab);
  EXPECT_EQ(workers.calls(), std::vector<std::string>{"partial_match"});
  EXPECT_EQ(editor_text(), "zz\t");
  // The worker's answer decides what happens to the Tab: the first one went through to the editor
  // as text, and from here on the worker claims it, so the text stays as it was.
  workers.swallow_tab = true;
  tap(vk::tab);
  EXPECT_EQ(editor_text(), "zz\t");
}

TEST_F(TypingEngineTest, ExpandOnTypeFiresWithoutSpaceUnlessAPrefixHolds) {
  change_settings([](storage::Settings& s) { s.expand_on_type = true; });
  add_snippet("sig", "Signature");
  type("sig");
  run_workers();
  EXPECT_EQ(editor_text(), "Signature");

  // With "sig2" present, "sig" is also the start of a longer abbreviation, so firing at once would
  // make "sig2" impossible to type. The expansion is held back until the Space settles which one
  // was meant.
  add_snippet("sig2", "Second");
  type(" sig");
  run_workers();
  EXPECT_EQ(editor_text(), "Signature sig");
  type(" ");
  run_workers();
  EXPECT_EQ(editor_text(), "Signature Signature");
}

TEST_F(TypingEngineTest, ATypedCharacterStartsTheSuggestions) {
  type("ab");
  tap(vk::back);
  // Two letters and one Backspace make three runs: a removal changes the typed word too, so it
  // starts the suggestions like a character does.
  EXPECT_EQ(workers.suggestion_runs(), 3);
}

TEST_F(TypingEngineTest, EachKindFiresItsWorkerWithItsArguments) {
  ASSERT_TRUE(store.storage->genius_snippets_store()
                  .change([](storage::GeniusSnippetData& root) {
                    storage::GeniusSnippet g;
                    g.id = "g1";
                    g.abbreviation = "gen";
                    root.snippets.push_back(g);
                  })
                  .ok());
  ASSERT_TRUE(store.storage->unprotected_passwords_store()
                  .change([](storage::UnprotectedPasswordData& root) {
                    storage::UnprotectedPassword p;
                    p.id = "u1";
                    p.abbreviation = "pw";
                    p.username = "ann";
                    p.password = crypto::SecretBytes::from_text("s3cret");
                    p.auto_submit = true;
                    root.passwords.push_back(p);
                  })
                  .ok());
  ASSERT_TRUE(store.storage->power_snippets_store()
                  .change([](storage::PowerSnippetData& root) {
                    storage::PowerSnippet p;
                    p.id = "p1";
                    p.abbreviation = "pow";
                    p.elements.resize(2);
                    root.snippets.push_back(p);
                  })
                  .ok());
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.power_snippets_enabled = true;
  });
  // The builder flag is checked before run_workers, so it has to be set while the keys are being
  // handled, not later by a worker.
  type("gen ");
  EXPECT_TRUE(values.genius_builder_open.load());
  type("my pw ");
  type("pow\t");
  run_workers();
  // The number at the end of each call counts the characters to delete. "gen " gives 4 and "pw "
  // gives 3, both with their Space and without the "my " in front; "pow" gives 3 because its Tab
  // was swallowed.
  EXPECT_EQ(workers.calls(),
            (std::vector<std::string>{"genius g1 4", "unprotected u1 ann s3cret 01 3"}));
  EXPECT_EQ(power.calls(), std::vector<std::string>{"elements p1 2 elements 3"});
}

TEST_F(TypingEngineTest, AnOpenVaultFiresItsEntryByTheLastWord) {
  const std::array<std::uint8_t, 32> key{};
  storage::VaultEntry entry;
  entry.id = "v1";
  entry.abbreviation = "bank";
  entry.password = crypto::SecretBytes::from_text("pin");
  // The entry exists for the engine only between open_vault and lock_vault. Typing the
  // abbreviation again after the lock must add no call, which is why the count is compared and not
  // the content.
  vault.open_vault(crypto::SecretKey(key), std::vector<std::uint8_t>(32, 1), {entry});
  type("my bank ");
  EXPECT_EQ(workers.calls(), std::vector<std::string>{"vault - pin 00 5"});
  vault.lock_vault();
  type("bank ");
  EXPECT_EQ(workers.calls().size(), 1u);
}

TEST_F(TypingEngineTest, ShortcutsStartTheirWorkersAndSwallowTheKey) {
  ASSERT_TRUE(store.storage->power_snippets_store()
                  .change([](storage::PowerSnippetData& root) {
                    storage::PowerSnippet p;
                    p.id = "p1";
                    p.abbreviation = "x";
                    p.shortcut = "ctrl+alt+p";
                    p.elements.resize(1);
                    root.snippets.push_back(p);
                  })
                  .ok());
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.power_snippets_enabled = true;
  });
  type("ab");
  // Both modifiers are held and P is pressed, which matches the stored "ctrl+alt+p". The shortcut
  // also empties the buffer, so "ab" cannot become part of a later abbreviation.
  chord({vk::lcontrol, vk::lmenu}, vk::letter('P'));
  EXPECT_EQ(buffer(), "");
  chord({vk::lmenu, vk::lshift}, vk::letter('S'));
  // With Shift too the power shortcut does not match: P reaches the editor.
  chord({vk::lcontrol, vk::lmenu, vk::lshift}, vk::letter('P'));
  run_workers();
  EXPECT_EQ(power.calls(), std::vector<std::string>{"shortcut p1 1 elements"});
  EXPECT_EQ(workers.calls(), std::vector<std::string>{"snippet_creator"});
  std::vector<platform::VirtualKey> swallowed;
  for (const HookEvent& e : desktop.swallowed()) swallowed.push_back(e.key);
  // The list holds the two shortcut presses and nothing else: the modifiers go through, and so
  // does the third chord's P.
  EXPECT_EQ(swallowed, (std::vector<platform::VirtualKey>{vk::letter('P'), vk::letter('S')}));
}

TEST_F(TypingEngineTest, ArrowsAndEscapeSteerTheVisiblePopup) {
  type("ab");
  show_popup();
  // With the popup visible the arrows move its highlight, so the caret in the editor does not move
  // and the buffer stays valid. With the popup hidden the same Down key clears the buffer.
  tap(vk::down);
  tap(vk::up);
  EXPECT_EQ(buffer(), "ab");
  tap(vk::escape);
  EXPECT_EQ(buffer(), "");
  EXPECT_FALSE(engine->flags().popup_visible->load());
  EXPECT_EQ(app->event_names(),
            (std::vector<std::string>{"select-next", "select-previous", "hide-Flowfill"}));
  // Down, Up and Escape are swallowed, one event each. Escape also empties the buffer and hides
  // the window, whereas with the popup hidden it goes on to the application.
  EXPECT_EQ(desktop.swallowed().size(), 3u);
  EXPECT_FALSE(desktop.is_visible(app->window("popup")->native_handle().value()));
}

// Once the user has moved the highlight in the list shown, Enter and Tab take
// the highlighted row and are swallowed; the buffer stays for the expansion
// the page then asks for. Without a move they are the application's.
TEST_F(TypingEngineTest, EnterAndTabTakeTheHighlightedRowOnceTheUserMovedIt) {
  for (const platform::VirtualKey key : {vk::return_key, vk::tab}) {
    SCOPED_TRACE(key);
    // Shown, no move: the key is the application's.
    type("b");
    show_popup();
    // Drops the calls made while typing, so that what is compared below comes from this one key.
    workers.clear();
    std::size_t swallowed = desktop.swallowed().size();
    tap(key);
    // Only confirm_selection is ruled out, not every call, because an unmatched Tab may still
    // start the partial match.
    EXPECT_NE(workers.calls(), std::vector<std::string>{"confirm_selection"});
    EXPECT_EQ(desktop.swallowed().size(), swallowed);

    type("b");
    show_popup();
    tap(vk::down);
    workers.clear();
    // Counted after the Down key, which is itself swallowed and would otherwise be mistaken for
    // the key under test.
    swallowed = desktop.swallowed().size();
    const std::string before = buffer();
    tap(key);
    EXPECT_EQ(workers.calls(), std::vector<std::string>{"confirm_selection"});
    EXPECT_EQ(desktop.swallowed().size(), swallowed + 1);
    EXPECT_EQ(buffer(), before);
    // Hidden, the next list comes with its first row highlighted.
    engine->hide_popup();
  }
}

// Letters doubled in an abbreviation, typed 40 ms apart (xdotool's pace at
// --delay 80): each press follows its key's release, so none is a repeat.
TEST_F(TypingEngineTest, AnAbbreviationWithDoubledLettersTypedQuicklyExpands) {
  add_snippet("addr", "12 Main Street");
  // The fixture's own type is not used, so the wait here sets the pace between the characters. If
  // the second 'd' were taken for a repeat, the buffer would be cleared and "addr" would never
  // match.
  for (const char c : std::string_view("my addr ")) {
    desktop.type(std::string(1, c));
    wait(milliseconds(40));
  }
  run_workers();
  EXPECT_EQ(editor_text(), "my 12 Main Street");
}

TEST_F(TypingEngineTest, TheRepeatFilterMeasuresTheGapBetweenTheEventsOwnStamps) {
  // No release is sent between these presses, so the gap between the stamps is all that tells a
  // new press from a repeat.
  const auto press = [&](std::uint32_t stamp) {
    (void)engine->on_hook_event(HookEvent{
        .kind = HookEventKind::key_press, .key = vk::letter('X'), .text = "x", .stamp_ms = stamp});
  };
  // Handed over together, though typed 80 ms apart: two presses.
  press(1000);
  press(1080);
  EXPECT_EQ(buffer(), "xx");
  // Handed over far apart, though stamped 30 ms apart: an auto-repeat.
  wait(milliseconds(200));
  // 1110 - 1080 is 30, a repeat, whatever the 200 ms wait suggests. The repeat clears the buffer
  // instead of adding a third 'x'.
  press(1110);
  EXPECT_EQ(buffer(), "");
  // The stamps wrap around after 49 days.
  press(0xFFFFFFF0u);
  // In unsigned 32-bit arithmetic 60 - 0xFFFFFFF0 is 76, long enough for a second press. A signed
  // or wider subtraction would give a huge negative gap here.
  press(60);
  EXPECT_EQ(buffer(), "xx");
}

TEST_F(TypingEngineTest, PowerUserKeysStartTheirWorkers) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.pipe_as_backspace = true;
    s.caps_lock_as_enter = true;
    s.line_cut_enabled = true;
    s.line_copy_enabled = true;
  });
  type("ab");
  show_popup();
  // Without Shift this key starts the backspace worker and is not typed. The workers here just
  // record their calls, so the editor keeps "ab" and the last chord makes it "ab|".
  tap(vk::oem_5);
  tap(vk::capital);
  EXPECT_EQ(buffer(), "");
  EXPECT_FALSE(engine->flags().popup_visible->load());
  chord({vk::lshift}, vk::capital);
  chord({vk::lcontrol}, vk::letter('X'));
  chord({vk::lcontrol}, vk::letter('C'));
  chord({vk::lshift}, vk::oem_5);  // '|' types as usual
  EXPECT_EQ(workers.calls(),
            (std::vector<std::string>{"backspace_key", "enter_key", "toggle_caps 0 0", "cut_line",
                                      "copy_line"}));
  EXPECT_EQ(editor_text(), "ab|");
}

TEST_F(TypingEngineTest, WorkerKeysSkipThePowerUserReactionsWhileAnyWorkerSends) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.pipe_as_backspace = true;
  });
  {
    // Two scopes overlap and the inner one ends first. A plain flag would be false again at that
    // point; the count is still one, so the key is typed as a backslash instead of starting the
    // worker.
    SimulatingCount::Scope first(values.simulating);
    { SimulatingCount::Scope second(values.simulating); }
    // The second worker ended; the first still sends.
    tap(vk::oem_5);
  }
  EXPECT_TRUE(workers.calls().empty());
  EXPECT_EQ(editor_text(), "\\");
  tap(vk::oem_5);
  EXPECT_EQ(workers.calls(), std::vector<std::string>{"backspace_key"});
}

TEST_F(TypingEngineTest, TheInverterMapsKeysWhileItsTriggerIsHeld) {
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.keyboard_inverter_enabled = true;
    s.keyboard_inverter_trigger_key = "F7";
  });
  workers.inverter_map = {{vk::letter('A'), vk::letter('B')}, {vk::letter('L'), vk::oem_1}};
  desktop.key_down(vk::function_key(7));
  EXPECT_TRUE(values.inverter_active.load());
  // A mapped key alone is sent on as its partner's key code; with Shift the partner's character is
  // sent as text instead. Neither original letter reaches the editor, so the Space is all it
  // shows.
  tap(vk::letter('A'));
  chord({vk::lshift}, vk::letter('L'));
  tap(vk::space);  // no mirrored key: handled as usual
  // The trigger's release is taken even while a worker sends keys.
  {
    // Power user reactions are skipped while a worker sends, but the trigger's release has to be
    // an exception. If it were skipped too, the inverter would stay on after the key was let go.
    SimulatingCount::Scope sending(values.simulating);
    desktop.key_up(vk::function_key(7));
  }
  EXPECT_FALSE(values.inverter_active.load());
  EXPECT_EQ(workers.calls(), (std::vector<std::string>{"tap_key " + std::to_string(vk::letter('B')),
                                                       "type_unicode Ñ"}));
  EXPECT_EQ(editor_text(), " ");
}

TEST_F(TypingEngineTest, AltRightClickOpensTheContextMenuAndSwallowsBothHalves) {
  type("ab");
  desktop.key_down(vk::lmenu);
  click(MouseButton::right, {300, 310});
  desktop.key_up(vk::lmenu);
  EXPECT_EQ(workers.calls(), std::vector<std::string>{"context_menu 300 310 " +
                                                      std::to_string(editor.frame.as_signed())});
  // The release is swallowed together with its press; otherwise the application would receive a
  // release without a press. The buffer survives, since the click did not move the caret.
  ASSERT_EQ(desktop.swallowed().size(), 2u);
  EXPECT_EQ(desktop.swallowed()[1].kind, HookEventKind::button_release);
  EXPECT_EQ(buffer(), "ab");

  // While the main window has the focus the click goes on.
  ASSERT_TRUE(app->window("main")->show().ok());
  ASSERT_TRUE(app->window("main")->set_focus().ok());
  desktop.key_down(vk::lmenu);
  click(MouseButton::right, {300, 310});
  desktop.key_up(vk::lmenu);
  EXPECT_EQ(workers.calls().size(), 1u);
  EXPECT_EQ(desktop.swallowed().size(), 2u);
}

TEST_F(TypingEngineTest, ClicksInsideTheVisiblePopupKeepTheBuffer) {
  type("ab");
  show_popup();
  // The popup is placed so that (600, 600) falls inside it and kInEditor, at (400, 400), outside.
  // The inner click leaves everything alone; the outer one may move the caret, so it clears the
  // buffer and hides the popup.
  ASSERT_TRUE(app->window("popup")->set_position({500, 500}).ok());
  click(MouseButton::left, {600, 600});
  EXPECT_EQ(buffer(), "ab");
  EXPECT_TRUE(engine->flags().popup_visible->load());
  click(MouseButton::left, kInEditor);
  EXPECT_EQ(buffer(), "");
  EXPECT_FALSE(engine->flags().popup_visible->load());
}

TEST_F(TypingEngineTest, MiddleClickOpensTheSnippetCreatorWhenSet) {
  type("ab");
  // With the setting off a middle click is like any click in the text and clears the buffer. With
  // it on, the click starts the creator, keeps "cd" and records where the mouse was.
  click(MouseButton::middle, kInEditor);
  EXPECT_EQ(buffer(), "");
  EXPECT_TRUE(workers.calls().empty());
  change_settings([](storage::Settings& s) { s.create_snippet_middle_click = true; });
  type("cd");
  click(MouseButton::middle, kInEditor);
  EXPECT_EQ(buffer(), "cd");
  EXPECT_EQ(workers.calls(), std::vector<std::string>{"snippet_creator"});
  EXPECT_EQ(values.last_mouse_position.load(), kInEditor);
}

// What the user types into the genius builder answers its fields: no
// abbreviation fires there, by Space, Tab or the partial match.
TEST_F(TypingEngineTest, NothingExpandsWhileTheGeniusBuilderHasTheFocus) {
  add_snippet("sig", "Signature");
  ASSERT_TRUE(app->window("genius-builder")->show().ok());
  ASSERT_TRUE(app->window("genius-builder")->set_focus().ok());
  // Three ways to fire are tried in turn: a full match by Space, a full match by Tab, and the
  // unfinished "si" with Tab, which elsewhere would call the partial match.
  type("sig ");
  type("sig");
  tap(vk::tab);
  type("si");
  tap(vk::tab);
  run_workers();
  EXPECT_TRUE(desktop.sent_inputs().empty());
  EXPECT_EQ(workers.calls(), std::vector<std::string>{});
  for (const auto& event : app->events()) EXPECT_NE(event.name, "expand-snippet");

  ASSERT_TRUE(app->window("genius-builder")->hide().ok());
  ASSERT_TRUE(desktop.set_foreground_window(editor.frame));
  // Escape empties the buffer, so the expansion that follows rests on the newly typed "sig " and
  // not on letters left over from the builder.
  tap(vk::escape);
  type("sig ");
  run_workers();
  EXPECT_EQ(editor_text(), "Signature");
}

TEST_F(TypingEngineTest, AWindowThatTakesTheFocusTakesTheKeysFromTheEditor) {
  add_snippet("sig", "Signature");
  ASSERT_TRUE(app->window("genius-builder")->show().ok());
  ASSERT_TRUE(app->window("genius-builder")->set_focus().ok());
  type("sig ");
  run_workers();
  // The editor must lack even the plain letters, not merely the expansion: the simulated desktop
  // delivers keys to the window that has the focus.
  EXPECT_EQ(editor_text(), "");
}

}  // namespace
}  // namespace quillet::keyboard
