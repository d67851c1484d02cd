// The completion: the builder hidden, the text pasted in the window typed in
// with the picked road's pacing, the use count raised; nothing typed when
// that window does not come back to the front, nothing pasted when the
// clipboard stays busy.
#include "genius/genius_completion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "genius/builder_window.h"
#include "support/genius_fixture.h"

namespace quillet::genius {
namespace {

using std::chrono::milliseconds;

class GeniusCompletion : public GeniusFixture {
 protected:
  // The user types the abbreviation and the builder opens over the editor.
  void trigger() {
    desktop.type("Hi gx ");
    show_genius_builder(*app, desktop, values);
    app->clear_records();
    start_ = store.clock.monotonic_now();
  }
  void complete(std::string_view id = "g1") {
    complete_genius_snippet(services, values, values.genius_return_window.exchange({}), id,
                            "Dear Ann, Banana", 3);
  }
  milliseconds elapsed() {
    return std::chrono::duration_cast<milliseconds>(store.clock.monotonic_now() - start_);
  }

  core::MonotonicTime start_{};
};

TEST_F(GeniusCompletion, PastesTheTextWhereTheAbbreviationWasTyped) {
  trigger();
  complete();
  EXPECT_EQ(editor_text(), "Hi Dear Ann, Banana");
  EXPECT_EQ(app->actions(), std::vector<std::string>{"genius-builder.hide"});
  EXPECT_FALSE(values.genius_builder_open.load());
  // 100, 5 after each Backspace, 50 before Ctrl+V and 10 inside it.
  EXPECT_EQ(elapsed(), milliseconds(175));
  for (const auto& call : desktop.sent_inputs()) EXPECT_EQ(call.size(), 1u);
  EXPECT_EQ(desktop.sent_inputs().size(), 10u);
  EXPECT_EQ(uses(), 1u);
  EXPECT_TRUE(app->events().empty());
}

TEST_F(GeniusCompletion, BringsTheWindowTypedInBackToTheFront) {
  trigger();
  const platform::sim::EditorWindow other = desktop.open_editor(u"Other");
  complete();
  EXPECT_EQ(editor_text(), "Hi Dear Ann, Banana");
  EXPECT_EQ(desktop.text_of(other.edit), "");
  EXPECT_EQ(uses(), 1u);
}

TEST_F(GeniusCompletion, WaitsAWhileForTheWindowToComeBack) {
  trigger();
  (void)desktop.open_editor(u"Other");
  desktop.refuse_set_foreground(true);
  desktop.bring_to_front_after(editor.frame, milliseconds(150));
  complete();
  EXPECT_EQ(editor_text(), "Hi Dear Ann, Banana");
}

TEST_F(GeniusCompletion, TypesNothingWhenTheWindowDoesNotComeBack) {
  trigger();
  const platform::sim::EditorWindow other = desktop.open_editor(u"Other");
  desktop.type("x");
  desktop.refuse_set_foreground(true);
  complete();
  EXPECT_EQ(elapsed(), milliseconds(350));  // 100, then ten checks 25 apart
  EXPECT_EQ(editor_text(), "Hi gx ");
  EXPECT_EQ(desktop.text_of(other.edit), "x");
  EXPECT_TRUE(desktop.sent_inputs().empty());
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), std::nullopt);
  EXPECT_EQ(uses(), 0u);
  EXPECT_FALSE(values.genius_builder_open.load());
}

TEST_F(GeniusCompletion, TypesNothingWithoutAWindowFromTheTrigger) {
  trigger();
  complete();
  // A second completion has no window left to return to.
  complete();
  EXPECT_EQ(editor_text(), "Hi Dear Ann, Banana");
  EXPECT_EQ(uses(), 1u);
}

TEST_F(GeniusCompletion, PastesNothingWhenTheClipboardStaysBusy) {
  desktop.sim_clipboard().place({{platform::cf_unicodetext, {'o', 0, 'l', 0, 'd', 0, 0, 0}}});
  trigger();
  desktop.sim_clipboard().hold_open_by_other_program(true);
  complete();
  desktop.sim_clipboard().hold_open_by_other_program(false);
  EXPECT_EQ(editor_text(), "Hi ");
  EXPECT_EQ(desktop.sent_inputs().size(), 6u);  // the Backspaces only
  EXPECT_EQ(uses(), 0u);
}

TEST_F(GeniusCompletion, PastesEvenWhenTheSnippetWasDeletedMeanwhile) {
  trigger();
  const auto file = store.read("genius_snippets.json");
  complete("gone");
  EXPECT_EQ(editor_text(), "Hi Dear Ann, Banana");
  EXPECT_EQ(store.read("genius_snippets.json"), file);
}

}  // namespace
}  // namespace quillet::genius
