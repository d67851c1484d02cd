/*
 * Checks that a window's focus callback runs when the window goes from unfocused to focused and
 * stays silent otherwise, by counting its calls.
 */
#include "shell/loopback/virtual_window.h"

#include <gtest/gtest.h>

namespace quillet::shell::loopback {
namespace {

struct Counted {
  int gained = 0;
  VirtualWindow window;

  // The callback captures this, so a Counted must stay where it was built.
  explicit Counted(bool takes_focus)
      : window(
            WindowConfig{.label = "main", .takes_focus = takes_focus}, [](std::string) {},
            [this] { ++gained; }) {}
};

TEST(VirtualWindow, TellsOnlyWhenItTakesTheFocus) {
  Counted main(true);
  ASSERT_TRUE(main.window.show());
  EXPECT_EQ(main.gained, 1);
  ASSERT_TRUE(main.window.set_focus());
  ASSERT_TRUE(main.window.show());
  EXPECT_EQ(main.gained, 1);
  main.window.lose_focus();
  ASSERT_TRUE(main.window.set_focus());
  EXPECT_EQ(main.gained, 2);
  // Hiding gives up the focus, so the next show takes it again and the count goes from 2 to 3.
  ASSERT_TRUE(main.window.hide());
  ASSERT_TRUE(main.window.show());
  EXPECT_EQ(main.gained, 3);
}

TEST(VirtualWindow, AWindowThatTakesNoFocusOnShowTellsNothing) {
  Counted popup(false);
  ASSERT_TRUE(popup.window.show());
  EXPECT_EQ(popup.gained, 0);
  ASSERT_TRUE(popup.window.set_focus());
  EXPECT_EQ(popup.gained, 1);
}

}  // namespace
}  // namespace quillet::shell::loopback
