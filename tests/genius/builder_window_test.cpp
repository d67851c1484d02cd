// Where the genius builder opens: centred on the window typed in (negative
// screen coordinates included), centred on its screen without one, and the
// window it remembers to return to.
#include "genius/builder_window.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/genius_fixture.h"

namespace quillet::genius {
namespace {

struct PlacementCase {
  platform::Rect foreground;
  shell::PhysicalSize builder;
  shell::PhysicalPosition expected;
};

TEST(BuilderPosition, CentresTheBuilderOnTheForegroundWindow) {
  const std::vector<PlacementCase> cases = {
      {{100, 100, 901, 601}, {500, 400}, {250, 150}},
      {{0, 0, 1920, 1080}, {501, 401}, {710, 340}},
      // A window on a screen left of and above the primary one: halves are
      // rounded toward zero.
      {{-1920, -200, -1, 880}, {500, 400}, {-1210, 140}},
      {{-801, -601, -100, -100}, {501, 401}, {-700, -550}},
      // A builder larger than the window.
      {{10, 10, 110, 60}, {500, 400}, {-190, -165}},
      // The widest rectangle does not overflow.
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {500, 400}, {-250, -200}},
  };
  for (const PlacementCase& c : cases) {
    EXPECT_EQ(builder_position(c.foreground, c.builder), c.expected)
        << c.foreground.left << "," << c.foreground.top;
  }
}

TEST(BuilderPosition, TakesTheDefaultSizeWhenTheSizeIsUnreadable) {
  EXPECT_EQ(window_size_or_default(core::Error("gone")), (shell::PhysicalSize{500, 400}));
  EXPECT_EQ(window_size_or_default(shell::PhysicalSize{320, 300}), (shell::PhysicalSize{320, 300}));
}

class ShowGeniusBuilder : public GeniusFixture {
 protected:
  std::vector<std::string> show() {
    app->clear_records();
    show_genius_builder(*app, desktop, values);
    return app->actions();
  }
  platform::WindowHandle builder_handle() { return app->state(kGeniusBuilderLabel)->native_handle; }
};

TEST_F(ShowGeniusBuilder, OpensOverTheWindowTypedInAndRemembersIt) {
  desktop.place_window(editor.frame, {-1500, -300, -700, 300});
  EXPECT_EQ(show(), (std::vector<std::string>{"genius-builder.set_position(-1350, -200)",
                                              "genius-builder.show", "genius-builder.set_focus"}));
  EXPECT_TRUE(values.genius_builder_open.load());
  EXPECT_EQ(values.genius_return_window.load(), editor.frame);
  EXPECT_EQ(desktop.foreground_window(), builder_handle());
}

TEST_F(ShowGeniusBuilder, CentresOnTheScreenWithoutAForegroundRectangle) {
  desktop.clear_foreground();
  EXPECT_EQ(show(), (std::vector<std::string>{"genius-builder.center", "genius-builder.show",
                                              "genius-builder.set_focus"}));
  EXPECT_EQ(app->state(kGeniusBuilderLabel)->position, (shell::PhysicalPosition{710, 340}));
  EXPECT_FALSE(values.genius_return_window.load());
}

TEST_F(ShowGeniusBuilder, WithoutTheWindowOnlyTheFlagIsSet) {
  app->remove_window(kGeniusBuilderLabel);
  EXPECT_TRUE(show().empty());
  EXPECT_TRUE(values.genius_builder_open.load());
  app->add_window(std::string(kGeniusBuilderLabel));
  app->fail_window(kGeniusBuilderLabel, true);
  values.genius_builder_open.store(false);
  EXPECT_TRUE(show().empty());
  EXPECT_TRUE(values.genius_builder_open.load());
}

}  // namespace
}  // namespace quillet::genius
