// The GTK shell's windows on a screen without a compositor (an Xvfb of the
// test's own with xfwm4, its compositor off), read back from the screen: the
// popup and the genius builder show their page's colour where the page paints
// nothing, a window comes on the screen only with its page painted, and the
// main window is whole again once the popup over it hides.
#include "shell/gtk/window_paint.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "shell/gtk/gtk_app_window.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/support/gtk_environment.h"
#include "shell/gtk/support/window_properties.h"
#include "support/child_process.h"

namespace quillet::shell::gtk {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::GtkEnvironment;
using testing_support::pump_for;
using testing_support::pump_until;

struct Point {
  int x = 0;
  int y = 0;
};

// A pixel of the screen as "rrggbb".
std::string screen_pixel(Point at) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, 1, 1);
  if (!shot) return "none";
  const guchar* pixel = gdk_pixbuf_get_pixels(shot);
  char text[7];
  std::snprintf(text, sizeof text, "%02x%02x%02x", pixel[0], pixel[1], pixel[2]);
  g_object_unref(shot);
  return text;
}

// The colours on the screen in the rectangle, each as 0xrrggbb.
std::set<std::uint32_t> screen_colours(Point at, int width, int height) {
  std::set<std::uint32_t> colours;
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, width, height);
  if (!shot) return colours;
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const int channels = gdk_pixbuf_get_n_channels(shot);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = pixels + y * stride + x * channels;
      colours.insert((std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2]);
    }
  }
  g_object_unref(shot);
  return colours;
}

constexpr std::uint32_t kBackdrop = 0xff00ff;

// "rgb(r, g, b)" or "rgba(r, g, b, a)" as "rrggbb".
std::string css_colour(const std::string& css) {
  unsigned red = 0;
  unsigned green = 0;
  unsigned blue = 0;
  if (std::sscanf(css.c_str(), "rgb%*[a](%u, %u, %u", &red, &green, &blue) != 3 &&
      std::sscanf(css.c_str(), "rgb(%u, %u, %u", &red, &green, &blue) != 3) {
    return "unreadable " + css;
  }
  char text[7];
  std::snprintf(text, sizeof text, "%02x%02x%02x", red, green, blue);
  return text;
}

constexpr const char* kPopupEvent =
    R"({"matches":[{"id":"1","name":"Greeting","abbreviation":"hi","type":"text","tags":[]},)"
    R"({"id":"2","name":"Address","abbreviation":"adr","type":"text","tags":[]}],)"
    R"("input":"a","caret_x":10,"caret_y":20})";

constexpr const char* kBuilderEvent =
    R"j({"snippet":{"id":"g1","name":"Letter","abbreviation":"dear",)j"
    R"j("template":"Dear $(input:Name:text)","tags":[],"createdAt":"2024-01-01T00:00:00Z",)j"
    R"j("updatedAt":"2024-01-01T00:00:00Z","useCount":0,"disabled":false},)j"
    R"j("parsed":{"segments":[{"type":"text","content":"Dear "},)j"
    R"j({"type":"input","label":"Name","validation":"text","regex":null}],"choice_count":0},)j"
    R"j("caret_x":0,"caret_y":0,"chars_to_delete":4})j";

class WindowPaintTest : public ::testing::Test {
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
        ChildProcess::start({"xfwm4", "--compositor=off", "--sm-client-disable"}, {.quiet = true})
            .release();
    core::Result<std::unique_ptr<GtkShell>> shell = GtkShell::start({});
    if (!shell) {
      skip_reason_ = shell.error().text();
      return;
    }
    shell_ = shell->release();
    if (!pump_until([] {
          return !testing_support::window_cardinals(testing_support::root_window(),
                                                    "_NET_SUPPORTING_WM_CHECK")
                      .empty();
        })) {
      skip_reason_ = "the window manager did not come up";
      return;
    }
    config_ = new app::AppConfig(app::app_config());
    // Beside the program's windows, a popup and a builder that no test has
    // shown yet, for the first show of each.
    std::vector<WindowConfig> windows = config_->windows;
    for (const std::string label : {"popup", "genius-builder"}) {
      WindowConfig unshown = *std::find_if(windows.begin(), windows.end(),
                                           [&](const WindowConfig& w) { return w.label == label; });
      unshown.label = "unshown-" + label;
      windows.push_back(unshown);
    }
    created_ = shell_->create_windows(windows);
    // A backdrop of a colour no page has, under the windows.
    backdrop_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(backdrop_), FALSE);
    GtkCssProvider* magenta = gtk_css_provider_new();
    gtk_css_provider_load_from_data(magenta, "window { background-color: #ff00ff; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(backdrop_),
                                   GTK_STYLE_PROVIDER(magenta),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(magenta);
    gtk_window_set_default_size(GTK_WINDOW(backdrop_), 1280, 800);
    gtk_window_move(GTK_WINDOW(backdrop_), 0, 0);
    gtk_widget_show(backdrop_);
    // The main page shows its window once it has loaded; the tests show it
    // themselves.
    const std::shared_ptr<AppWindow> main = shell_->handle()->window("main");
    if (pump_until([&] { return main->is_visible().value(); })) (void)main->hide();
  }

  static void TearDownTestSuite() {
    if (backdrop_) gtk_widget_destroy(backdrop_);
    delete shell_;
    delete config_;
    delete manager_;
    delete environment_;
  }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(created_) << created_.error().text();
    ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()));
    ASSERT_TRUE(pump_until([] {
      return screen_pixel({5, 5}) == "ff00ff";
    })) << "the backdrop did not show";
    for (const WindowConfig& config : config_->windows) {
      ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view(config.label)); }));
    }
  }

  static std::shared_ptr<GtkAppWindow> window(const std::string& label) {
    return std::dynamic_pointer_cast<GtkAppWindow>(shell_->handle()->window(label));
  }
  static WebKitWebView* view(const std::string& label) { return window(label)->view(); }

  // The page's answer to the expression, as a text; empty when it failed.
  static std::string page_value(const std::string& label, const std::string& expression) {
    struct Answer {
      std::string text;
      bool done = false;
    } answer;
    const std::string script = "String(" + expression + ")";
    webkit_web_view_evaluate_javascript(
        view(label), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Answer*>(data);
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, nullptr)) {
            gchar* text = jsc_value_to_string(value);
            out->text = text;
            g_free(text);
            g_object_unref(value);
          }
          out->done = true;
        },
        &answer);
    pump_until([&] { return answer.done; });
    return answer.text;
  }

  // Where the window's top-left corner is on the screen.
  static Point origin(const std::string& label) {
    Point at;
    gdk_window_get_origin(gtk_widget_get_window(window(label)->widget()), &at.x, &at.y);
    return at;
  }

  // A point on the screen given in the page's terms: a JavaScript expression
  // of `box`, the bounding rectangle of the element the CSS selector finds,
  // for each coordinate.
  static Point page_point(const std::string& label, const std::string& selector,
                          const std::string& x, const std::string& y) {
    const std::string box = "(box => Math.round(%))(document.querySelector('" + selector +
                            "').getBoundingClientRect())";
    const auto of = [&](const std::string& expression) {
      std::string script = box;
      script.replace(script.find('%'), 1, expression);
      return std::stoi(page_value(label, script));
    };
    const Point window_at = origin(label);
    return {window_at.x + of(x), window_at.y + of(y)};
  }

  static std::string page_colour(const std::string& label, const std::string& selector) {
    return css_colour(page_value(
        label, "getComputedStyle(document.querySelector('" + selector + "')).backgroundColor"));
  }

  static void hide_and_wait(const std::string& label) {
    ASSERT_TRUE(window(label)->hide());
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(window(label)->widget()); }));
  }

  static inline GtkEnvironment* environment_ = nullptr;
  static inline ChildProcess* manager_ = nullptr;
  static inline GtkShell* shell_ = nullptr;
  static inline app::AppConfig* config_ = nullptr;
  static inline core::Status created_{};
  static inline std::string skip_reason_;
  static inline GtkWidget* backdrop_ = nullptr;
};

struct SmallWindowCase {
  std::string label;
  std::string event;
  std::string payload;
  // The page's panel, which leaves part of the window unpainted.
  std::string panel;
};

const std::vector<SmallWindowCase>& small_windows() {
  static const std::vector<SmallWindowCase> cases{
      {"popup", "show-Flowfill", kPopupEvent, ".popup-panel"},
      {"genius-builder", "genius-snippet-triggered", kBuilderEvent, ".builder-panel"},
  };
  return cases;
}

TEST_F(WindowPaintTest, BelowTheirPanelsTheSmallWindowsShowThePanelsColour) {
  constexpr std::uint32_t kTallWindow = 320;
  for (const SmallWindowCase& c : small_windows()) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(window(c.label)->set_position({60, 60}));
    ASSERT_TRUE(window(c.label)->show());
    ASSERT_TRUE(shell_->handle()->emit_to(c.label, c.event, c.payload));
    ASSERT_TRUE(pump_until([&] { return is_on_screen(window(c.label)->widget()); }));
    ASSERT_TRUE(pump_until([&] {
      return page_value(c.label, "!!document.querySelector('" + c.panel + "')") == "true";
    }));
    const std::string colour = page_colour(c.label, c.panel);
    // A window may be taller than its page's panel (the popup fits its rows,
    // but keeps its height while the rows shrink until the page asks anew).
    const std::uint32_t width = window(c.label)->outer_size()->width;
    ASSERT_TRUE(window(c.label)->set_size({width, kTallWindow}));
    ASSERT_TRUE(pump_until([&] { return window(c.label)->outer_size()->height == kTallWindow; }));
    // Halfway between the panel and the window's bottom edge, clear of the
    // panel's shadow: what the page leaves unpainted.
    const std::string height = std::to_string(kTallWindow);
    const Point under = page_point(c.label, c.panel, "box.left + box.width / 2",
                                   "(box.bottom + " + height + ") / 2");
    ASSERT_GT(under.y, page_point(c.label, c.panel, "0", "box.bottom").y + 40);
    EXPECT_TRUE(pump_until([&] { return screen_pixel(under) == colour; }, 5s))
        << screen_pixel(under) << " where the page's colour is " << colour;
    EXPECT_NE(screen_pixel(under), "000000");
    hide_and_wait(c.label);
  }
}

TEST_F(WindowPaintTest, AWindowComesOnTheScreenWithItsPagePainted) {
  for (const SmallWindowCase& c : small_windows()) {
    const std::string label = "unshown-" + c.label;
    SCOPED_TRACE(label);
    // Shown for the first time as the native side shows it, the window
    // first, then the event: sampled as often as the loop runs, the window's
    // first look on the screen is its page, not one colour (black, or the
    // page's colour alone).
    ASSERT_FALSE(gtk_widget_get_mapped(window(label)->widget()));
    ASSERT_TRUE(window(label)->set_position({100, 100}));
    ASSERT_TRUE(window(label)->show());
    ASSERT_TRUE(shell_->handle()->emit_to(label, c.event, c.payload));
    const PhysicalSize size = window(label)->outer_size().value();
    // Its top row left out: the window shows its top-left pixel while it
    // waits for its page.
    std::set<std::uint32_t> first;
    ASSERT_TRUE(pump_until([&] {
      first = screen_colours({100, 101}, static_cast<int>(size.width),
                             static_cast<int>(size.height) - 1);
      return first != std::set<std::uint32_t>{kBackdrop};
    }));
    first.erase(kBackdrop);
    EXPECT_GT(first.size(), 1u) << "one colour: " << std::hex << *first.begin();
    hide_and_wait(label);
  }
}

TEST_F(WindowPaintTest, TheMainWindowIsWholeAgainOnceThePopupOverItHides) {
  const std::shared_ptr<GtkAppWindow> main = window("main");
  ASSERT_TRUE(main->set_position({0, 0}));
  ASSERT_TRUE(main->show());
  ASSERT_TRUE(pump_until([&] { return is_on_screen(main->widget()); }));
  // A point of the main page's own background, away from the popup, and one
  // the popup covers.
  const Point apart = {origin("main").x + 900, origin("main").y + 650};
  const Point covered = {origin("main").x + 300, origin("main").y + 400};
  const std::string page = page_colour("main", "body");
  ASSERT_TRUE(pump_until([&] {
    return screen_pixel(apart) == page && screen_pixel(covered) == page;
  })) << screen_pixel(apart)
      << " " << screen_pixel(covered) << " where the page is " << page;

  ASSERT_TRUE(window("popup")->set_position({covered.x - 100, covered.y - 100}));
  ASSERT_TRUE(window("popup")->show());
  ASSERT_TRUE(shell_->handle()->emit_to("popup", "show-Flowfill", kPopupEvent));
  ASSERT_TRUE(pump_until([&] { return screen_pixel(covered) != page; }));
  hide_and_wait("popup");
  EXPECT_TRUE(pump_until([&] { return screen_pixel(covered) == page; }, 5s))
      << screen_pixel(covered) << " where the page is " << page;
  hide_and_wait("main");
}

}  // namespace
}  // namespace quillet::shell::gtk
