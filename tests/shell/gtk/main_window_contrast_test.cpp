// The main window's screens as WebKitGTK draws them, on an Xvfb: every text
// passes axe-core's colour-contrast check, and every control that shows text
// or an icon is drawn readable (its text colour against its background as
// drawn, read from a snapshot of the view), so that a control the webview's
// own theme paints under the page's colours is caught. The page's
// commands get canned answers: signed in with sync on, a few entries of each
// kind, and the power tools on.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/app_config.h"
#include "core/json_value.h"
#include "shell/gtk/gtk_app_window.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/support/gtk_environment.h"

namespace quillet::shell::gtk {
namespace {

using namespace std::chrono_literals;
using testing_support::GtkEnvironment;
using testing_support::pump_until;

// Sent as it stands as the answer to get_settings, so it has to stay valid JSON. The keyboard
// inverter is switched on here, and the last screen of the test waits for its Keyboard Layout
// select.
constexpr const char* kSettings = R"({
  "triggerDelay": 100, "maxSuggestions": 5, "autoStart": false, "showTrayIcon": true,
  "snippetsPath": "", "expandOnType": false, "playSound": false, "showIntelliSense": true,
  "showVaultInIntelliSense": false, "createSnippetShortcut": "Alt+Shift+S",
  "createSnippetMiddleClick": false, "vaultStayUnlocked": false, "powerUserEnabled": true,
  "pipeAsBackspace": false, "capsLockAsEnter": false, "lineCutEnabled": false,
  "lineCopyEnabled": false, "powerSnippetsEnabled": true, "keyboardInverterEnabled": true,
  "keyboardInverterTriggerKey": "F7", "keyboardInverterLayout": "QWERTY",
  "keyboardInverterCustomMap": {}, "autoCheckUpdates": false, "ignoredWindows": []})";

// Three members without braces or an outer comma: the text before it in an entry ends with a
// comma, and the text after it closes the object.
constexpr const char* kDates =
    R"("createdAt": "2026-01-01T00:00:00Z", "updatedAt": "2026-01-01T00:00:00Z", "useCount": 0)";

// The canned answers of the commands the main page calls.
std::map<std::string, std::string> canned_answers() {
  // A std::string, because two string literals or char pointers cannot be joined with +; with this
  // operand in the middle each entry below becomes one string.
  const std::string dates = kDates;
  // Each value is JSON text, so "null" and "true" are the JSON values and not strings. A command
  // without an entry here is declined by the handler in SetUpTestSuite. The lists hold at least
  // one entry of each kind because later steps click rows such as template-row and password-row.
  return {
      {"get_app_info",
       R"({"version":"0.3.4","architecture":"64-bit","platform":"Unknown","windows_build":null,)"
       R"("is_windows_11":false,"typing_active":true})"},
      {"auth_init", "null"},
      {"auth_check",
       R"({"authenticated":true,"email":"ann@example.com","offlineMode":false,"lastVerified":null})"},
      {"auth_verify", "true"},
      {"auth_list_sessions", "[]"},
      {"sync_get_status",
       R"({"isSyncing":false,"lastSync":"2026-01-01T10:00:00Z","pendingChanges":2,"isOnline":true,)"
       R"("syncEnabled":true,"syncIntervalSecs":300})"},
      {"get_settings", kSettings},
      {"get_proxy_config", R"({"enabled":false,"url":""})"},
      {"get_unreadable_files",
       R"([{"file":"snippets.json","kept_as":"/home/ann/.local/share/quillet/snippets.json.unreadable-20260101T000000Z"}])"},
      {"get_all_snippets",
       R"([{"id":"s1","name":"addr","abbreviation":"addr","content":"12 High Street","isRichText":false,)"
       R"("tags":["home","work"],"disabled":false,)" +
           dates +
           R"(},{"id":"s2","name":"sig","abbreviation":"sig","title":"Signature","content":"Ann",)"
           R"("isRichText":false,"tags":[],"disabled":true,)" +
           dates + "}]"},
      {"get_all_genius_snippets",
       R"([{"id":"g1","abbreviation":"dose","template":"Take (1: a/ 2: b) daily","tags":["med"],)"
       R"("disabled":false,)" +
           dates + "}]"},
      {"get_all_power_snippets",
       R"([{"id":"p1","abbreviation":"login","elements":[{"type":"text","content":"ann"},{"type":"tab"}],)"
       R"("tags":[],"disabled":false,)" +
           dates +
           R"(},{"id":"p2","abbreviation":"","shortcut":"Ctrl+Alt+L","elements":[],)"
           R"("tags":[],"disabled":false,)" +
           dates + "}]"},
      {"get_all_templates",
       R"([{"id":"t1","name":"Letter","abbreviation":"letter","clipboardData":{"plainText":"Dear"},)"
       R"("tags":["mail"],"disabled":false,)" +
           dates + "}]"},
      {"capture_clipboard", R"({"plainText":"Captured text"})"},
      {"vault_get_status",
       R"({"exists":true,"unlocked":false,"entry_count":0,"lock_timeout_secs":300})"},
      {"get_all_unprotected_passwords",
       R"([{"id":"u1","name":"Mail","abbreviation":"/gm","username":"ann@example.com",)"
       R"("password":"secret123","tags":[],"autoInsertUsername":false,"autoSubmit":false,"disabled":false,)" +
           dates + "}]"},
  };
}

// A file that cannot be opened gives an empty string and no error; SetUpTestSuite takes the empty
// string as a reason to skip.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A step of the page: `action` (the body of an async function) brings a
// screen up; then the page waits for two frames, keeps in window.__checked a
// JSON object: `axe`, the serious and critical colour-contrast violations,
// and `controls`, the visible controls that show text or an icon, with their
// boxes; and sets its title to "checked".
std::string checked_step(const std::string& action) {
  // The action is pasted inside the try block, so it can use until, click, leave and button. Each
  // lookup polls 400 times at 25 ms, about 10 s, then throws. A throw ends as an `error` member,
  // and the title is set on both paths, so the waiting test hears of a failure too. Colours are
  // packed as 0xRRGGBB: rgb(12, 34, 56) becomes 0x0c2238. Controls that are disabled, inert,
  // partly transparent, under 12 pixels or not wholly in the viewport are left out, since the
  // snapshot could not judge them fairly.
  return R"(
(async () => {
  const until = async (selector) => {
    for (let i = 0; i < 400; i += 1) {
      const found = document.querySelector(selector);
      if (found) return found;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    throw new Error('nothing matches ' + selector);
  };
  const click = async (selector) => (await until(selector)).click();
  // A click that leaves the open editor: its unsaved edits are discarded.
  const leave = async (selector) => {
    await click(selector);
    await new Promise((resolve) => setTimeout(resolve, 100));
    document.querySelector('[data-testid=discard-dialog] .button.danger')?.click();
  };
  const button = async (text) => {
    for (let i = 0; i < 400; i += 1) {
      const found = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text);
      if (found) return found.click();
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    throw new Error('no button ' + text);
  };
  const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  try {
    )" + action +
         R"(
    await new Promise((resolve) => setTimeout(resolve, 300));
    await frames();
    const result = await axe.run(document, { runOnly: ['color-contrast'], resultTypes: ['violations'] });
    const axeFound = result.violations.flatMap((rule) =>
      rule.nodes.filter((node) => ['serious', 'critical'].includes(node.impact))
        .map((node) => node.target.join(' ') + ': ' + node.failureSummary));
    const shows = (element) => {
      if (element.disabled || element.closest('[inert]')) return false;
      const style = getComputedStyle(element);
      if (style.visibility !== 'visible' || Number(style.opacity) < 1) return false;
      if (element.matches('input, textarea')) return element.value !== '' || element.placeholder !== '';
      return element.textContent.trim() !== '' || element.querySelector('svg') !== null;
    };
    // Behind an open dialog the page is dimmed on purpose: only the dialog's controls count.
    const scope = [...document.querySelectorAll('[role=dialog]')].at(-1) ?? document;
    const controls = [...scope.querySelectorAll('button, select, input:not([type=checkbox]), textarea')]
      .filter(shows)
      .map((element) => {
        const box = element.getBoundingClientRect();
        const name = element.getAttribute('aria-label') || element.textContent.trim() || element.placeholder || element.tagName;
        const [r, g, b] = getComputedStyle(element).color.match(/\d+/g).map(Number);
        return { name: element.tagName.toLowerCase() + ' ' + name.slice(0, 40), colour: (r << 16) | (g << 8) | b,
                 x: box.x, y: box.y, width: box.width, height: box.height };
      })
      .filter((box) => box.width >= 12 && box.height >= 12 && box.x >= 0 && box.y >= 0 &&
        box.x + box.width <= innerWidth && box.y + box.height <= innerHeight);
    window.__checked = JSON.stringify({ axe: axeFound, controls });
  } catch (error) {
    window.__checked = JSON.stringify({ error: String(error) });
  }
  document.title = 'checked';
})();
)";
}

// The relative luminance of WCAG for a 0xRRGGBB colour, from 0 for black to 1 for white. Bits
// above the lowest 24 are masked off.
double luminance(std::uint32_t rgb) {
  const auto channel = [](std::uint32_t value) {
    const double c = value / 255.0;
    // Undoes the sRGB curve: channel values up to 10 (10 / 255 = 0.0392) take the straight part,
    // 11 and above the power.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so a grey has the luminance of its single channel: 0x777777 gives
  // about 0.184.
  return 0.2126 * channel((rgb >> 16) & 0xff) + 0.7152 * channel((rgb >> 8) & 0xff) +
         0.0722 * channel(rgb & 0xff);
}

double contrast(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The contrast of a control as drawn: its text colour (`colour`, in which
// its text and icons are drawn) against the most common colour of its drawn
// box, its background. The box is taken without its edge, where borders and
// focus rings lie.
double drawn_contrast(cairo_surface_t* surface, const nlohmann::json& box) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  // Bytes from one row to the next, which may be more than four times the width, so rows are found
  // by it and not by the width.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int inset = 3;
  // One edge of the box, moved inwards by the inset and held within the surface, so that the loops
  // below never read outside the pixels. A sign of -1 gives the near edge, 1 the far one: x 10.6
  // and width 100 give 13 and 107, which covers columns 13 to 106. Page coordinates are used as
  // surface pixels one to one.
  const auto edge = [&](const char* at, const char* size, int limit, int sign) {
    const double start = box[at].get<double>() + (sign > 0 ? box[size].get<double>() : 0);
    return std::clamp(static_cast<int>(start) - sign * inset, 0, limit);
  };
  const int x0 = edge("x", "width", width, -1);
  const int y0 = edge("y", "height", height, -1);
  const int x1 = edge("x", "width", width, 1);
  const int y1 = edge("y", "height", height, 1);
  std::map<std::uint32_t, int> counts;
  for (int y = y0; y < y1; ++y) {
    // A pixel of the ARGB32 format is one 32-bit number in the machine's byte order with alpha on
    // top; check_screen asserts that format before it calls this. The mask in the loop drops the
    // alpha.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = x0; x < x1; ++x) ++counts[row[x] & 0xffffff];
  }
  // No pixel was left to read. 0 is below any real contrast, so the control fails its check, and
  // max_element is not asked for the largest of nothing.
  if (counts.empty()) return 0;
  // Smoothed glyph edges scatter over many colours while the background repeats one, so the
  // largest count is taken as the background. On a tie the lowest colour value wins, as the map is
  // sorted by it.
  const auto background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  // The text colour comes from the page's computed style and not from the pixels, where smoothing
  // blends it with the background.
  return contrast(luminance(background), luminance(box["colour"].get<std::uint32_t>()));
}

// Turns WebKit's asynchronous snapshot into a plain call by running the main loop until the
// callback has fired. The caller owns the surface and destroys it; null means that the snapshot
// failed.
cairo_surface_t* snapshot(WebKitWebView* view) {
  struct Taken {
    cairo_surface_t* surface = nullptr;
    bool done = false;
  } taken;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* into = static_cast<Taken*>(data);
        // The error is not asked for, so a failure shows only as a null surface; `done` is set
        // either way to end the wait.
        into->surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        into->done = true;
      },
      &taken);
  pump_until([&] { return taken.done; });
  return taken.surface;
}

// One shell and one main page serve the whole suite. What stops the setup is kept in skip_reason_
// or created_ and reported by SetUp, before a test touches the shell. The page tells the test how
// far it is through its document title, which run_script's callers poll; longer results come back
// through text_of.
class MainWindowContrastTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    environment_ = GtkEnvironment::start(error).release();
    if (!environment_) {
      skip_reason_ = error;
      return;
    }
    axe_ = new std::string(read_file(QUILLET_AXE_SCRIPT));
    // Checked before the shell is started, so a missing script costs no windows.
    if (axe_->empty()) {
      skip_reason_ = "axe-core is not installed (npm ci in ui/)";
      return;
    }
    bridge::BuiltinServices services;
    services.app_name = "Varnel Quillet";
    services.app_version = "0.3.4";
    core::Result<std::unique_ptr<GtkShell>> shell = GtkShell::start(std::move(services));
    if (!shell) {
      skip_reason_ = shell.error().text();
      return;
    }
    shell_ = shell->release();
    config_ = new app::AppConfig(app::app_config());
    created_ = shell_->create_windows(config_->windows);
    answers_ = new std::map<std::string, std::string>(canned_answers());
    // The lambda captures nothing and reads the static answers_, which therefore has to be filled
    // first and to outlive the shell.
    shell_->set_command_handler([](CommandCall& call) {
      const auto found = answers_->find(call.command);
      // Declines a command that has no canned answer.
      if (found == answers_->end()) return false;
      call.reply->resolve(found->second);
      return true;
    });
  }

  static void TearDownTestSuite() {
    // The shell goes first: its command handler reads answers_, and its windows live on the
    // environment's display. After a setup that stopped early some of these are null, which delete
    // accepts.
    delete shell_;
    delete config_;
    delete environment_;
    delete axe_;
    delete answers_;
  }

  // A missing prerequisite skips the test, but windows that could not be created fail it.
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(created_) << created_.error().text();
  }

  static WebKitWebView* view() {
    // The cast is needed because the handle gives out the general AppWindow, and the web view is
    // reached through the GTK class.
    return std::dynamic_pointer_cast<GtkAppWindow>(shell_->handle()->window("main"))->view();
  }

  // WebKit gives null while the page has no title; that becomes an empty string, so callers can
  // compare without a check.
  static std::string title() {
    const char* text = webkit_web_view_get_title(view());
    return text ? text : "";
  }

  // No callback is passed, so neither a result nor a script error comes back. A script that must
  // be waited for sets the title when it is done.
  static void run_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view(), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // The text the expression gives in the page.
  static std::string text_of(const std::string& expression) {
    struct Answer {
      std::string text;
      bool done = false;
    } answer;
    // Waits like snapshot: the callback fills `answer` while the main loop is pumped below.
    webkit_web_view_evaluate_javascript(
        view(), expression.c_str(), static_cast<gssize>(expression.size()), nullptr, nullptr,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* into = static_cast<Answer*>(data);
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          // Null when the expression threw, which leaves the text empty. The value and its text
          // are both owned here, hence the unref and the g_free.
          if (value) {
            char* text = jsc_value_to_string(value);
            into->text = text ? text : "";
            g_free(text);
            g_object_unref(value);
          }
          into->done = true;
        },
        &answer);
    pump_until([&] { return answer.done; });
    return answer.text;
  }

  // Brings the screen up, then checks it: axe's findings and the drawn
  // contrast of each control.
  static void check_screen(const std::string& name, const std::string& action) {
    SCOPED_TRACE(name);
    // The previous screen left the title at "checked"; without this reset the wait below would end
    // at once and read the old result.
    run_script("document.title = 'step';");
    ASSERT_TRUE(pump_until([] { return title() == "step"; }));
    run_script(checked_step(action));
    // Much longer than the 10 s after which a single lookup in the page gives up, so a missing
    // element normally arrives as an `error` with its selector and not as a timeout here.
    ASSERT_TRUE(pump_until([] { return title() == "checked"; }, 60s)) << title();
    const nlohmann::json found = nlohmann::json::parse(text_of("window.__checked"));
    ASSERT_FALSE(found.contains("error")) << found["error"];
    // An EXPECT, so that the drawn controls are still measured when axe has findings.
    EXPECT_EQ(found["axe"], nlohmann::json::array()) << found["axe"].dump(2);
    // At least four controls, as an empty or half-built screen would otherwise pass the loop below
    // with nothing to measure.
    EXPECT_GT(found["controls"].size(), 3u);
    cairo_surface_t* drawn = snapshot(view());
    ASSERT_NE(drawn, nullptr);
    // drawn_contrast reads the pixels as 32-bit numbers, which holds for this format.
    ASSERT_EQ(cairo_image_surface_get_format(drawn), CAIRO_FORMAT_ARGB32);
    for (const nlohmann::json& control : found["controls"]) {
      // 4.5 is the WCAG AA minimum for text of normal size; it is asked of icons here as well.
      EXPECT_GE(drawn_contrast(drawn, control), 4.5) << control["name"];
    }
    cairo_surface_destroy(drawn);
  }

  // Plain pointers, so that TearDownTestSuite decides when and in which order the objects go,
  // rather than the end of the program.
  static inline GtkEnvironment* environment_ = nullptr;
  static inline GtkShell* shell_ = nullptr;
  static inline app::AppConfig* config_ = nullptr;
  static inline std::string* axe_ = nullptr;
  static inline std::map<std::string, std::string>* answers_ = nullptr;
  static inline core::Status created_{};
  static inline std::string skip_reason_;
};

// The screens form one walk through a single page, each starting where the one before ended, so
// their order matters: the rich snippet step, for example, works in the editor that the first step
// opened.
TEST_F(MainWindowContrastTest, EveryMainScreenReadsAsDrawn) {
  // The page shows its window once it has loaded its data.
  const std::shared_ptr<AppWindow> main = shell_->handle()->window("main");
  ASSERT_TRUE(pump_until(
      [&] {
        // An error from the window counts as not visible yet, and the wait goes on.
        const core::Result<bool> visible = main->is_visible();
        return visible && *visible;
      },
      60s))
      << title();
  run_script(*axe_);
  // Either outcome sets a title, so a script that did not define axe fails right away and not
  // after a timeout.
  run_script("document.title = typeof axe === 'object' ? 'axe ready' : 'no axe';");
  ASSERT_TRUE(pump_until([] { return title() == "axe ready" || title() == "no axe"; })) << title();
  ASSERT_EQ(title(), "axe ready");

  check_screen("snippets",
               "await until('.app-body'); await click('.left-column .new-entry'); "
               "await until('[data-testid=snippet-editor]');");
  check_screen("rich snippet",
               "await click('.mode-switch .mode:last-child'); "
               "await click('.rich-toolbar [title=Link]'); await until('.link-field input');");
  // From here on a step that moves to another part of the app uses leave, since the discard dialog
  // may come up over the entry just edited and would block the way.
  check_screen("genius",
               "await leave('[data-tab=genius]'); await click('.left-column .new-entry'); "
               "await until('[data-testid=genius-editor]'); await button('+ Input Value'); "
               "await until('.block-panel select');");
  check_screen("power",
               "await leave('[data-tab=power]'); await click('.left-column .new-entry'); "
               "await until('[data-testid=power-editor]'); await button('+ Browser'); "
               "await until('select[aria-label=\"Add action\"]');");
  // Opens the one canned template instead of a new entry.
  check_screen("templates",
               "await leave('[data-tab=templates]'); await click('[data-testid=template-row]'); "
               "await until('[data-testid=template-editor]');");
  check_screen("passwords",
               "await leave('[data-tab=vault]'); await click('[data-testid=password-row]'); "
               "await until('[data-testid=password-editor]');");
  // The canned vault status says that a vault exists and is locked, which is why the lock screen
  // is awaited here.
  check_screen(
      "vault",
      "await button('Open Protected Vault'); await until('[data-testid=vault-lock-screen]');");
  check_screen("settings",
               "await leave('.bottom-bar [aria-label=Settings]'); "
               "await until('select[aria-label=\"Sync Interval\"]');");
  // The button is found by its exact trimmed text, so a changed label in the page ends this step
  // with a "no button" error.
  check_screen(
      "power user tools",
      "await button('Power User Tools'); await until('select[aria-label=\"Keyboard Layout\"]');");
}

}  // namespace
}  // namespace quillet::shell::gtk
