/*
 * Checks copying and cutting of the selection or, without one, of the caret's whole line. Windows
 * with an edit class are served by messages; other windows get simulated keys, where a trial
 * Ctrl+C finds out whether there is a selection. LineOperationsTest works on the simulated editor,
 * and LineKeysTest opens a form and holds the user's Ctrl down. Outcomes are read from the
 * clipboard, the window text, the key events sent and the count of buffer clears.
 */
#include "keyboard/power_user/line_operations.h"

#include <gtest/gtest.h>

#include "keyboard/power_user/line_keys.h"
#include "keyboard/support/power_user_fixture.h"
#include "platform/utf16.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using platform::utf8_to_utf16;
using Strings = std::vector<std::string>;

TEST(LineSpanTest, TheCaretsLineWithItsLineBreak) {
  const struct {
    const char* name;
    const char16_t* text;
    std::size_t caret;
    LineSpan span;
  } cases[] = {
      {"middle line", u"one\r\ntwo\r\nthree", 7, {5, 10}},
      {"caret at a line start", u"one\ntwo\nthree", 4, {4, 8}},
      {"caret just before the line feed", u"one\ntwo", 3, {0, 4}},
      {"last line without line feed", u"one\ntwo", 6, {4, 7}},
      {"caret at the very end", u"one\ntwo", 7, {4, 7}},
      {"caret beyond the text", u"one\ntwo", 12, {4, 12}},
      {"empty line", u"a\n\nb", 2, {2, 3}},
      {"one line", u"abc", 1, {0, 3}},
      {"surrogate pairs before the caret", u"\U0001F600\n\U0001F600ab", 5, {3, 7}},
  };
  // Spans are half-open and count UTF-16 units. In the first case the line feeds are units 4 and
  // 9, so caret 7 gives 5 up to 10, line break included. A caret past the text takes the end with
  // it, so a span can reach beyond the text. An emoji takes two units, which puts the second line
  // of the last case at 3.
  for (const auto& c : cases) EXPECT_EQ(current_line_span(c.text, c.caret), c.span) << c.name;
}

TEST(EditClassTest, EditAndRichEditClassesCaseIgnored) {
  for (const char* yes : {"Edit", "EDIT", "RichEdit20W", "RICHEDIT50W", "x-richedit"}) {
    // "Edit" must be the whole name, while "richedit" may stand anywhere in it, so Edit2 is
    // refused and x-richedit accepted.
    EXPECT_TRUE(is_edit_class(yes)) << yes;
  }
  for (const char* no : {"", "Edit2", "Chrome_WidgetWin_1", "Scintilla", "TextBox"}) {
    EXPECT_FALSE(is_edit_class(no)) << no;
  }
}

class LineOperationsTest : public testing_support::PowerUserFixture {
 public:
  // The editor's text, with the selection [start, end).
  void editor_holds(std::u16string text, std::size_t start, std::size_t end) {
    editor.app->focused_field().set_text(std::move(text));
    editor.app->focused_field().select(start, end);
  }
  platform::EditSelection editor_selection() { return desktop.selection_of(editor.edit); }
};

TEST_F(LineOperationsTest, FocusedControlIsTheFocusWindowOfTheForegroundThread) {
  auto control = focused_control(desktop.windows());
  ASSERT_TRUE(control);
  EXPECT_EQ(control->window, editor.edit);
  EXPECT_EQ(control->class_name, "Edit");
  // Without thread information the foreground window itself stands in for the focused control,
  // here the frame with its class Notepad. A missing foreground window gives no result at all.
  desktop.fail_gui_thread_info(true);
  control = focused_control(desktop.windows());
  ASSERT_TRUE(control);
  EXPECT_EQ(control->window, editor.frame);
  EXPECT_EQ(control->class_name, "Notepad");
  desktop.clear_foreground();
  EXPECT_FALSE(focused_control(desktop.windows()));
}

// The edit-control path, each case for copy and for cut.
TEST_F(LineOperationsTest, EditControlCopiesAndCutsTheSelectionOrTheCurrentLine) {
  const struct {
    const char* name;
    const char16_t* text;
    std::size_t start, end;
    const char* copied;
    const char* after_cut;
    platform::EditSelection after_copy;
  } cases[] = {
      {"selection", u"one\r\ntwo\r\nthree", 5, 7, "tw", "one\r\no\r\nthree", {5, 7}},
      {"middle line", u"one\r\ntwo\r\nthree", 7, 7, "two\r\n", "one\r\nthree", {7, 7}},
      {"last line without line feed", u"one\r\ntwo", 6, 6, "two", "one\r\n", {6, 6}},
      {"empty line", u"a\n\nb", 2, 2, "\n", "a\nb", {2, 2}},
      {"surrogate pairs",
       u"\U0001F600\n\U0001F600ab\U0001F600cd\nend",
       7,
       7,
       "\U0001F600ab\U0001F600cd\n",
       "\U0001F600\nend",
       {7, 7}},
  };
  // The cut starts again from the same text and a clipboard reset to "old", so it cannot pass on
  // what the copy left behind. In the middle line case the caret is at 7 after the copy, although
  // the copied text runs from 5 to 10.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_clipboard("old");
    editor_holds(c.text, c.start, c.end);
    EXPECT_TRUE(copy_current_line(keys));
    EXPECT_EQ(clipboard_text(), c.copied);
    EXPECT_EQ(editor_selection(), c.after_copy);
    EXPECT_EQ(editor_text(), platform::utf16_to_utf8(c.text));

    set_clipboard("old");
    editor_holds(c.text, c.start, c.end);
    EXPECT_TRUE(cut_current_line(keys));
    EXPECT_EQ(clipboard_text(), c.copied);
    EXPECT_EQ(editor_text(), c.after_cut);
  }
  EXPECT_TRUE(desktop.sent_inputs().empty());  // messages only, no keys
  EXPECT_EQ(buffer_clears, 10);
  EXPECT_FALSE(values.simulating.active());
  EXPECT_EQ(log.debug_lines().front(), "[PowerUser] Line copy handler result: true");
  EXPECT_EQ(log.debug_lines().at(1), "[PowerUser] Line cut handler result: true");
}

TEST_F(LineOperationsTest, AnEmptyEditControlCopiesNothing) {
  set_clipboard("old");
  editor_holds(u"", 0, 0);
  // The edit route reports true even though nothing reaches the clipboard; the keys route returns
  // false for an empty field.
  EXPECT_TRUE(copy_current_line(keys));
  EXPECT_TRUE(cut_current_line(keys));
  EXPECT_EQ(clipboard_text(), "old");
  EXPECT_EQ(buffer_clears, 2);
}

// The keys path: a browser-like window without edit messages.
class LineKeysTest : public LineOperationsTest {
 public:
  LineKeysTest() {
    form = desktop.open_form(u"Page", 1);
    desktop.key_down(vk::lcontrol);  // the user's Ctrl, whose C the hook took
  }
  void form_holds(std::u16string text, std::size_t start, std::size_t end) {
    form.app->focused_field().set_text(std::move(text));
    form.app->focused_field().select(start, end);
  }
  std::string form_text() { return desktop.text_of(form.frame); }
  platform::EditSelection form_selection() { return desktop.selection_of(form.frame); }

  platform::sim::FormWindow form;
};

TEST_F(LineKeysTest, WithASelectionCopyKeepsItAndCutDeletesIt) {
  set_clipboard("old");
  form_holds(u"one\ntwo\nthree", 4, 6);
  EXPECT_TRUE(copy_current_line(keys));
  EXPECT_EQ(clipboard_text(), "tw");
  EXPECT_EQ(form_selection(), (platform::EditSelection{4, 6}));
  // Key codes are hexadecimal: 11 is Ctrl and 43 is C. The leading -11 lifts Ctrl before our own
  // Ctrl+C begins. With a selection the trial copy is already the result, so no more keys follow.
  EXPECT_EQ(sent(), (Strings{"-11", "+11", "+43", "-43", "-11"}));

  EXPECT_TRUE(cut_current_line(keys));
  EXPECT_EQ(clipboard_text(), "tw");
  EXPECT_EQ(form_text(), "one\no\nthree");
  // 2E is Delete: the trial copy has put the text on the clipboard, so the cut just has to remove
  // it.
  EXPECT_EQ(sent().back(), "-2Ex");
  EXPECT_EQ(log.debug_lines().back(), "[PowerUser] Line cut handler result: true");
}

// Keys sent while the user's Ctrl is still down meet its release on the way,
// and a press of ours on their letter while it is down can bring no event:
// nothing goes before the user has let go of both, or half a second has passed.
TEST_F(LineKeysTest, TheKeysWaitUntilTheUserLetsGoOfCtrlAndTheLetter) {
  form_holds(u"one\ntwo\nthree", 5, 5);
  // 99 cannot be mistaken for the expected 0, so the check fails if the callback never runs.
  std::size_t sent_before_release = 99;
  clock().run_at(clock().monotonic_now() + std::chrono::milliseconds(120), [&] {
    sent_before_release = sent().size();
    desktop.key_up(vk::lcontrol);
  });
  EXPECT_TRUE(copy_current_line(keys));
  EXPECT_EQ(sent_before_release, 0u);
  EXPECT_EQ(clipboard_text(), "two\n");

  form_holds(u"one\ntwo\nthree", 5, 5);
  // Nobody releases Ctrl this time, so the wait must give up after its half second and the cut
  // still go through.
  desktop.key_down(vk::lcontrol);
  const auto start = clock().monotonic_now();
  EXPECT_TRUE(cut_current_line(keys));
  EXPECT_GE(clock().monotonic_now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(form_text(), "one\nthree");

  // Ctrl let go first, the X still down.
  form_holds(u"one\ntwo\nthree", 5, 5);
  desktop.key_down(vk::letter('X'));
  desktop.key_up(vk::lcontrol);
  // sent() still holds the events of the earlier parts, so the callback measures the growth from
  // here.
  const std::size_t sent_at_start = sent().size();
  sent_before_release = 99;
  clock().run_at(clock().monotonic_now() + std::chrono::milliseconds(120), [&] {
    sent_before_release = sent().size() - sent_at_start;
    desktop.key_up(vk::letter('X'));
  });
  EXPECT_TRUE(cut_current_line(keys));
  EXPECT_EQ(sent_before_release, 0u);
  EXPECT_EQ(form_text(), "one\nthree");
}

TEST_F(LineKeysTest, ASelectionEqualToTheClipboardIsStillASelection) {
  set_clipboard("two");
  form_holds(u"one\ntwo\nthree", 4, 7);
  // The clipboard text is "two" both before and after the trial copy. Comparing texts would take
  // this for no selection and cut the whole line, line feed included.
  EXPECT_TRUE(cut_current_line(keys));
  EXPECT_EQ(form_text(), "one\n\nthree");
  EXPECT_EQ(clipboard_text(), "two");
}

TEST_F(LineKeysTest, WithoutASelectionTheLineIsSelectedByKeys) {
  set_clipboard("old");
  form_holds(u"one\ntwo\nthree", 5, 5);
  EXPECT_TRUE(copy_current_line(keys));
  EXPECT_EQ(clipboard_text(), "two\n");
  EXPECT_EQ(form_selection().start, form_selection().end);  // the final Home collapses it
  // The trial copy finds no selection. From caret 5, Home goes to 4, Shift+End selects "two", and
  // Right with Shift still down adds the line feed, so Ctrl+C takes units 4 up to 8.
  EXPECT_EQ(sent(),
            (Strings{"-11",  "+11",  "+43",  "-43",  "-11",                  // the test copy
                     "-11",  "-10",  "+24x", "-24x", "+10", "+23x", "-23x",  // Home, Shift+End
                     "+27x", "-27x", "-10",  "+11",  "+43", "-43",  "-11",   // Right, Ctrl+C
                     "+24x", "-24x"}));
  EXPECT_EQ(buffer_clears, 1);

  set_clipboard("old");
  form_holds(u"one\ntwo\nthree", 5, 5);
  EXPECT_TRUE(cut_current_line(keys));
  EXPECT_EQ(clipboard_text(), "two\n");
  EXPECT_EQ(form_text(), "one\nthree");
  EXPECT_EQ(sent().back(), "-11");  // Ctrl+X without the final Home
}

TEST_F(LineKeysTest, LastLineEmptyLineSurrogatesAndAnEmptyClipboard) {
  const struct {
    const char* name;
    const char16_t* text;
    std::size_t caret;
    const char* copied;
    const char* after_cut;
  } cases[] = {
      {"last line without line feed", u"one\ntwo", 5, "two", "one\n"},
      {"empty line", u"a\n\nb", 2, "\n", "a\nb"},
      {"surrogate pairs", u"\U0001F600\n\U0001F600a\U0001F600b\nend", 5, "\U0001F600a\U0001F600b\n",
       "\U0001F600\nend"},
  };
  // On the last line Right has no line feed to add; on the empty line that line feed is all there
  // is to select.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop.sim_clipboard().place({});
    form_holds(c.text, c.caret, c.caret);
    EXPECT_TRUE(copy_current_line(keys));
    EXPECT_EQ(clipboard_text(), c.copied);
    // The clipboard now holds the very line about to be cut, left by the copy; the cut must still
    // see that its trial copy brought nothing.
    form_holds(c.text, c.caret, c.caret);
    EXPECT_TRUE(cut_current_line(keys));
    EXPECT_EQ(form_text(), c.after_cut);
  }
}

TEST_F(LineKeysTest, TheLetterKeysAreTheLayoutsOwn) {
  static const platform::sim::KeyboardLayout azerty_c(
      "C elsewhere", {{vk::letter('Q'), {u"c", u"C", u"", true}}}, false);
  desktop.set_layout(azerty_c);
  (void)copy_line_by_keys(keys);
  // Index 2 follows the Ctrl release and the Ctrl press. This layout has c on the Q key, code 51,
  // so a fixed 43 would not be Ctrl+C here.
  EXPECT_EQ(sent().at(2), "+51");
}

// The result says whether the window put something on the clipboard.
TEST_F(LineKeysTest, AnEmptyFieldCopiesAndCutsNothingAndSaysSo) {
  set_clipboard("old");
  form_holds(u"", 0, 0);
  EXPECT_FALSE(copy_current_line(keys));
  EXPECT_FALSE(cut_current_line(keys));
  EXPECT_EQ(clipboard_text(), "old");
  EXPECT_EQ(log.debug_lines(), (Strings{"[PowerUser] Line copy handler result: false",
                                        "[PowerUser] Line cut handler result: false"}));
  EXPECT_EQ(buffer_clears, 2);
}

TEST_F(LineKeysTest, NoForegroundWindowTakesTheKeysPath) {
  desktop.clear_foreground();
  EXPECT_FALSE(copy_current_line(keys));
  // The full run without a selection: 5 events for the trial copy, 7 to select up to the line end,
  // 7 for Right and Ctrl+C, and 2 for the final Home.
  EXPECT_EQ(sent().size(), 21u);
}

}  // namespace
}  // namespace quillet::keyboard
