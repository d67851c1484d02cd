// The trigger: the position the event carries (caret, mouse, window centre,
// fallback), the event itself, and the builder shown whatever the position.
#include "genius/genius_trigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genius/builder_window.h"
#include "genius/parser.h"
#include "support/genius_fixture.h"

namespace quillet::genius {
namespace {

class GeniusTrigger : public GeniusFixture {
 protected:
  platform::Point position() { return genius_caret_position(caret, desktop, values); }
};

// Takes the sources away one at a time, so each step shows which one is next in line. The mouse
// position is stored from the start, which proves that the caret wins over it.
TEST_F(GeniusTrigger, PositionComesFromTheCaretThenTheMouseThenTheWindow) {
  values.last_mouse_position.store({640, 410});
  const auto found = caret.locate_caret();
  ASSERT_TRUE(found);
  EXPECT_EQ(position(), *found);

  // A keys-only application shows no caret.
  const platform::sim::FormWindow form = desktop.open_form();
  ASSERT_FALSE(caret.locate_caret());
  EXPECT_EQ(position(), (platform::Point{640, 410}));

  // A stored (0, 0) counts as no mouse position, so the window centre is used: (100 + 900) / 2 =
  // 500 and (100 + 700) / 2 = 400.
  values.last_mouse_position.store({0, 0});
  EXPECT_EQ(position(), (platform::Point{500, 400}));  // of (100, 100, 900, 700)
  desktop.place_window(form.frame, {-901, -601, -100, -100});
  // Halves round toward zero: -1001 / 2 gives -500 and -701 / 2 gives -350.
  EXPECT_EQ(position(), (platform::Point{-500, -350}));

  desktop.clear_foreground();
  // Without a foreground window nothing is left to measure, and a fixed point is the answer.
  EXPECT_EQ(position(), (platform::Point{500, 300}));
}

TEST_F(GeniusTrigger, ShowsTheBuilderAndSendsTheSnippetAndItsTemplate) {
  storage::GeniusSnippet s = snippet();
  s.template_text = "Hi (a:A)";
  s.title = "Letter";
  (void)desktop.open_form();
  // The form shows no caret, so this point is what the event carries as caret_x and caret_y, the
  // negative value unchanged.
  values.last_mouse_position.store({-20, 35});
  run_genius_trigger(*app, desktop, caret, values, s, parse_genius_markup(s.template_text), 3);

  EXPECT_TRUE(values.genius_builder_open.load());
  EXPECT_TRUE(app->state(kGeniusBuilderLabel)->visible);
  // The builder is centred on the window, not put at the position sent.
  EXPECT_EQ(app->state(kGeniusBuilderLabel)->position, (shell::PhysicalPosition{250, 200}));
  const auto events = app->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "genius-snippet-triggered");
  EXPECT_FALSE(events[0].target);
  // The whole payload is compared as text, so renaming, adding or reordering a member breaks this
  // test.
  EXPECT_EQ(events[0].payload,
            R"j({"snippet":{"id":"g1","abbreviation":"gx","title":"Letter","template":"Hi (a:A)",)j"
            R"("tags":[],"createdAt":"c","updatedAt":"u","useCount":0,"disabled":false},)"
            R"("parsed":{"segments":[{"type":"text","content":"Hi "},)"
            R"({"type":"choice","group":{"choices":[{"key":"a","value":"A"}]},"index":0}],)"
            R"("choice_count":1},"caret_x":-20,"caret_y":35,"chars_to_delete":3})");
}

// Neither failure stops the trigger. The flag is set and the event sent without a window; in the
// second run the failed event is not recorded, so the count stays at 1.
TEST_F(GeniusTrigger, GoesOnWhenTheBuilderIsMissingOrTheEventFails) {
  app->remove_window(kGeniusBuilderLabel);
  run_genius_trigger(*app, desktop, caret, values, snippet(), {}, 0);
  EXPECT_TRUE(values.genius_builder_open.load());
  EXPECT_EQ(app->event_names(), std::vector<std::string>{"genius-snippet-triggered"});
  app->fail_emit(true);
  run_genius_trigger(*app, desktop, caret, values, snippet(), {}, 0);
  EXPECT_EQ(app->event_names().size(), 1u);
}

}  // namespace
}  // namespace quillet::genius
