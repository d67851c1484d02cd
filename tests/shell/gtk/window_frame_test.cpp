// The GTK shell's windows as a window manager and a compositor see them, on an
// Xvfb of the test's own with xfwm4 and its compositor: no manager's frame on any
// window, the main window without the minimise action (the others keep it), a
// shadow that GTK draws for the main window alone, the program's 32 x 32 icon
// on every window the manager manages (the two that never take the keyboard it
// never manages: a manager that focuses the window under the pointer would
// take the focus from the application typed into), and WebKit's compositing
// kept for the see-through windows' pages alone.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "shell/gtk/gtk_app_window.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/support/gtk_environment.h"
#include "shell/gtk/support/window_properties.h"
#include "shell/gtk/window_paint.h"
#include "support/child_process.h"

namespace quillet::shell::gtk {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::GtkEnvironment;
using testing_support::pump_until;
using testing_support::window_atom_names;
using testing_support::window_cardinals;

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class WindowFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* program : {"Xvfb", "xfwm4"}) {
      if (!testing_support::program_exists(program)) {
        skip_reason_ = std::string(program) + " is not installed (scripts/setup installs it)";
        return;
      }
    }
    std::string error;
    environment_ = GtkEnvironment::start(error).release();
    if (!environment_) {
      skip_reason_ = error;
      return;
    }
    manager_ =
        ChildProcess::start({"xfwm4", "--compositor=on", "--vblank=off", "--sm-client-disable"},
                            {.quiet = true})
            .release();
    core::Result<std::unique_ptr<GtkShell>> shell = GtkShell::start({});
    if (!shell) {
      skip_reason_ = shell.error().text();
      return;
    }
    shell_ = shell->release();
    // GTK draws client-side shadows only on a composited screen, and the
    // manager must be up to manage the windows.
    GdkScreen* screen = gdk_screen_get_default();
    if (!pump_until([&] {
          return gdk_screen_is_composited(screen) &&
                 !window_cardinals(testing_support::root_window(), "_NET_SUPPORTING_WM_CHECK")
                      .empty();
        })) {
      skip_reason_ = "the compositor or the window manager did not come up";
      return;
    }
    config_ = new app::AppConfig(app::app_config());
    // Beside the program's windows, one like the main window that may be
    // minimised, to compare with.
    WindowConfig minimisable = config_->windows.front();
    minimisable.label = "minimisable";
    minimisable.minimizable = true;
    config_->windows.push_back(minimisable);
    created_ = shell_->create_windows(config_->windows);
  }

  static void TearDownTestSuite() {
    delete shell_;
    delete config_;
    delete manager_;
    delete environment_;
  }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(created_) << created_.error().text();
  }

  static std::shared_ptr<GtkAppWindow> window(const std::string& label) {
    return std::dynamic_pointer_cast<GtkAppWindow>(shell_->handle()->window(label));
  }

  static std::uintptr_t xid(const std::string& label) {
    return window(label)->native_handle().value().value;
  }

  // Shows the window and waits until the manager has taken it in and it is
  // on the screen.
  static void show_managed(const std::string& label) {
    ASSERT_TRUE(window(label)->show());
    ASSERT_TRUE(pump_until([&] {
      return !window_atom_names(xid(label), "_NET_WM_ALLOWED_ACTIONS").empty() &&
             is_on_screen(window(label)->widget());
    })) << label
        << " was not managed";
  }

  static inline GtkEnvironment* environment_ = nullptr;
  static inline ChildProcess* manager_ = nullptr;
  static inline GtkShell* shell_ = nullptr;
  static inline app::AppConfig* config_ = nullptr;
  static inline core::Status created_{};
  static inline std::string skip_reason_;
};

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kFunctionsHint = 1;
constexpr std::uint32_t kDecorationsHint = 2;
constexpr std::uint32_t kAllFunctions = 1;
constexpr std::uint32_t kMinimizeFunction = 8;

TEST_F(WindowFrameTest, OnlyTheMainWindowCannotBeMinimised) {
  for (const WindowConfig& config : config_->windows) {
    SCOPED_TRACE(config.label);
    const std::vector<std::uint32_t> hints = window_cardinals(xid(config.label), "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u);
    // No frame of the manager's on any window.
    EXPECT_TRUE(hints[0] & kDecorationsHint);
    EXPECT_EQ(hints[2], 0u);
    const bool withheld = (hints[0] & kFunctionsHint) && !(hints[1] & kAllFunctions) &&
                          !(hints[1] & kMinimizeFunction);
    EXPECT_EQ(withheld, !config.minimizable);
  }
  EXPECT_FALSE(config_->windows.front().minimizable);

  // What the manager makes of it.
  for (const std::string label : {"main", "minimisable"}) {
    show_managed(label);
    const std::vector<std::string> actions =
        window_atom_names(xid(label), "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_EQ(contains(actions, "_NET_WM_ACTION_MINIMIZE"), label != "main") << label;
    EXPECT_TRUE(contains(actions, "_NET_WM_ACTION_MOVE")) << label;
    // The page's own minimise button still works: the manager only leaves
    // out its own ways to minimise.
    ASSERT_TRUE(window(label)->minimize());
    EXPECT_TRUE(pump_until([&] { return window(label)->is_minimized().value(); })) << label;
    ASSERT_TRUE(window(label)->unminimize());
    ASSERT_TRUE(window(label)->hide());
  }
}

TEST_F(WindowFrameTest, OnlyTheSeeThroughWindowsPagesKeepWebKitsCompositing) {
  for (const WindowConfig& config : config_->windows) {
    SCOPED_TRACE(config.label);
    // Painted by the processor, a see-through page would keep stale pixels
    // in its clear parts.
    EXPECT_EQ(paints_see_through(config), config.transparent);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(
                  window(config.label)->view())) == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
              !config.transparent);
  }
}

TEST_F(WindowFrameTest, GtkDrawsAShadowAroundTheMainWindowOnly) {
  for (const WindowConfig& config : config_->windows) {
    SCOPED_TRACE(config.label);
    GtkStyleContext* style = gtk_widget_get_style_context(window(config.label)->widget());
    EXPECT_EQ(bool(gtk_style_context_has_class(style, "csd")), config.shadow);
    EXPECT_FALSE(gtk_style_context_has_class(style, "solid-csd"));
  }
  // The shadow lies outside the window's own area, as its frame extents say.
  show_managed("main");
  std::vector<std::uint32_t> extents;
  ASSERT_TRUE(pump_until([&] {
    extents = window_cardinals(xid("main"), "_GTK_FRAME_EXTENTS");
    return extents.size() == 4;
  }));
  for (const std::uint32_t side : extents) EXPECT_GT(side, 0u);
  // Where the program places the window and what it reads back leave the
  // shadow out.
  ASSERT_TRUE(window("main")->set_position({100, 80}));
  EXPECT_TRUE(pump_until([] {
    return window("main")->outer_position().value() == PhysicalPosition{100, 80};
  }));
  EXPECT_EQ(window("main")->outer_size().value(), (PhysicalSize{1000, 700}));
  show_managed("context-menu");
  EXPECT_TRUE(window_cardinals(xid("context-menu"), "_GTK_FRAME_EXTENTS").empty());
  ASSERT_TRUE(window("main")->hide());
  ASSERT_TRUE(window("context-menu")->hide());
}

TEST_F(WindowFrameTest, TheManagerMovesAWindowDraggedByItsPage) {
  if (!testing_support::program_exists("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const std::shared_ptr<GtkAppWindow> main = window("main");
  ASSERT_TRUE(main->set_position({50, 40}));
  show_managed("main");
  ASSERT_TRUE(pump_until([&] {
    return main->outer_position().value() == PhysicalPosition{50, 40};
  }));
  ASSERT_TRUE(testing_support::drag_with_left_button(
      environment_->display(), {300, 60}, {420, 150}, [&] { ASSERT_TRUE(main->start_dragging()); },
      [&] {
        return main->outer_position().value() == PhysicalPosition{170, 130};
      }));
  EXPECT_TRUE(pump_until(
      [&] {
        return main->outer_position().value() == PhysicalPosition{170, 130};
      },
      5s))
      << main->outer_position()->x << ", " << main->outer_position()->y;
  ASSERT_TRUE(main->hide());
}

TEST_F(WindowFrameTest, EveryManagedWindowCarriesTheProgramsIcon) {
  ASSERT_NE(config_->windows.front().icon, nullptr);
  ASSERT_EQ(config_->windows.size(), 6u);
  const RgbaImage& icon = *config_->windows.front().icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  for (const WindowConfig& config : config_->windows) {
    SCOPED_TRACE(config.label);
    const GtkWindowType type =
        gtk_window_get_window_type(GTK_WINDOW(window(config.label)->widget()));
    if (!config.takes_focus) {
      EXPECT_EQ(type, GTK_WINDOW_POPUP);
      continue;
    }
    EXPECT_EQ(type, GTK_WINDOW_TOPLEVEL);
    const std::vector<std::uint32_t> property = window_cardinals(xid(config.label), "_NET_WM_ICON");
    ASSERT_EQ(property.size(), 2u + 32 * 32);
    EXPECT_EQ(property[0], 32u);
    EXPECT_EQ(property[1], 32u);
    // ARGB, one pixel to a cardinal: the top-left pixel of the built-in image.
    const std::uint32_t argb = (std::uint32_t{icon.rgba[3]} << 24) |
                               (std::uint32_t{icon.rgba[0]} << 16) |
                               (std::uint32_t{icon.rgba[1]} << 8) | icon.rgba[2];
    EXPECT_EQ(property[2], argb);
  }
}

}  // namespace
}  // namespace quillet::shell::gtk
