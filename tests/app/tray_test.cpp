// The tray's menu and handlers: only a left-button release on the icon shows
// the main window; "quit" asks for exit code 0, "show" shows the main window,
// other ids do nothing; showing restores, shows and focuses, in that order.
#include "app/tray.h"

#include <gtest/gtest.h>

#include "shell/sim/recording_app.h"

namespace quillet::app {
namespace {

using shell::TrayButton;
using shell::TrayButtonState;
using shell::TrayIconEvent;
using shell::TrayIconEventKind;

// Compared with the whole action log, so a missing, extra or reordered call fails the test.
const std::vector<std::string> kShown{"main.unminimize", "main.show", "main.set_focus"};

TEST(TrayTest, MenuShowsFirstAndQuitsSecond) {
  EXPECT_EQ(tray_menu(), (std::vector<shell::TrayMenuItem>{{"show", "Show Window", true},
                                                           {"quit", "Quit", true}}));
}

TEST(TrayTest, OnlyALeftReleaseOnTheIconShowsTheMainWindow) {
  struct Case {
    TrayIconEvent event;
    bool shows;
  };
  const Case cases[] = {
      {{TrayIconEventKind::click, TrayButton::left, TrayButtonState::released}, true},
      {{TrayIconEventKind::click, TrayButton::left, TrayButtonState::pressed}, false},
      {{TrayIconEventKind::click, TrayButton::right, TrayButtonState::released}, false},
      {{TrayIconEventKind::click, TrayButton::middle, TrayButtonState::released}, false},
      {{TrayIconEventKind::double_click, TrayButton::left, TrayButtonState::released}, false},
      {{TrayIconEventKind::enter}, false},
      {{TrayIconEventKind::move}, false},
      {{TrayIconEventKind::leave}, false},
  };
  // A new application for each case keeps the actions of one event out of the next comparison.
  for (const Case& c : cases) {
    shell::sim::RecordingApp app;
    app.add_standard_windows();
    on_tray_icon_event(app, c.event);
    EXPECT_EQ(app.actions(), c.shows ? kShown : std::vector<std::string>{});
  }
}

TEST(TrayTest, MenuItems) {
  shell::sim::RecordingApp app;
  // The window starts minimized, so the check after "show" proves a change of state and not just
  // the default.
  app.add_window("main", shell::sim::WindowState{.minimized = true});
  on_tray_menu_event(app, {"other"});
  // The menu's label is "Quit" but its id is "quit"; ids are matched by exact case, so this one
  // does nothing.
  on_tray_menu_event(app, {"Quit"});
  EXPECT_TRUE(app.actions().empty());
  // No value means that no exit was asked for, which differs from an exit with code 0.
  EXPECT_EQ(app.exit_code(), std::nullopt);

  on_tray_menu_event(app, {"show"});
  EXPECT_EQ(app.actions(), kShown);
  EXPECT_TRUE(app.state("main")->visible);
  EXPECT_FALSE(app.state("main")->minimized);
  EXPECT_TRUE(app.state("main")->focused);

  on_tray_menu_event(app, {"quit"});
  EXPECT_EQ(app.exit_code(), 0);
}

TEST(TrayTest, ShowingGoesOnPastFailuresAndNeedsAMainWindow) {
  shell::sim::RecordingApp app;
  show_main_window(app);  // no window: nothing
  app.add_window("main");
  // With its operations failing, the window logs nothing; the call must still return normally, as
  // it must above when there is no window at all.
  app.fail_window("main", true);
  show_main_window(app);
  EXPECT_TRUE(app.actions().empty());
}

// The other tests call the handlers directly. Here events enter through the tray icon installed in
// the application, so a handler that make_tray_icon left unconnected or swapped would show up.
TEST(TrayTest, TheIconsHandlersReachTheApplication) {
  auto app = std::make_shared<shell::sim::RecordingApp>();
  app->add_standard_windows();
  // The smallest consistent image: one pixel and its four bytes. The icon's content plays no part
  // in this test.
  ASSERT_TRUE(app->set_tray(make_tray_icon(app, shell::RgbaImage{1, 1, {0, 0, 0, 0}})).ok());
  EXPECT_EQ(app->tray()->tooltip, "Varnel Quillet");
  EXPECT_EQ(app->tray()->menu, tray_menu());
  app->tray_icon_event({TrayIconEventKind::click, TrayButton::left, TrayButtonState::released});
  EXPECT_EQ(app->actions(), kShown);
  app->click_tray_menu("quit");
  EXPECT_EQ(app->exit_code(), 0);
}

}  // namespace
}  // namespace quillet::app
