// The GTK shell for real: its five windows on an Xvfb in one web process and
// one web context, their pages over the app's scheme, the bridge's round trip,
// and the guards of every page.
#include "shell/gtk/gtk_shell.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_config.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_app_window.h"
#include "shell/gtk/support/gtk_environment.h"
#include "shell/gtk/support/window_properties.h"
#include "shell/gtk/tray_indicator.h"
#include "shell/gtk/window_paint.h"
#include "support/child_process.h"

namespace quillet::shell::gtk {
namespace {

using namespace std::chrono_literals;
using testing_support::GtkEnvironment;
using testing_support::pump_for;
using testing_support::pump_until;

class GtkShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    environment_ = GtkEnvironment::start(error).release();
    if (!environment_) {
      skip_reason_ = error;
      return;
    }
    bridge::BuiltinServices services;
    services.app_name = "Varnel Quillet";
    services.app_version = "0.3.4";
    services.open_address = [](const std::string& address) {
      opened_->push_back(address);
      return core::Status{};
    };
    core::Result<std::unique_ptr<GtkShell>> shell = GtkShell::start(std::move(services));
    if (!shell) {
      skip_reason_ = shell.error().text();
      return;
    }
    shell_ = shell->release();
    config_ = new app::AppConfig(app::app_config());
    created_ = shell_->create_windows(config_->windows);
    shell_->set_command_handler([](CommandCall& call) {
      if (call.command != "ping") return false;
      last_caller_ = call.window;
      call.reply->resolve(R"({"pong":true})");
      return true;
    });
  }

  static void TearDownTestSuite() {
    delete shell_;
    delete config_;
    delete environment_;
    delete opened_;
  }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(created_) << created_.error().text();
  }

  static std::shared_ptr<GtkAppWindow> window(const std::string& label) {
    return std::dynamic_pointer_cast<GtkAppWindow>(shell_->handle()->window(label));
  }

  // The main window with its page loaded, on the screen at the top left;
  // none when it does not get there.
  static std::shared_ptr<GtkAppWindow> show_main() {
    const std::shared_ptr<GtkAppWindow> main = window("main");
    const bool shown = pump_until([] { return loaded("main"); }) && main->set_position({0, 0}) &&
                       main->show() && pump_until([&] { return is_on_screen(main->widget()); });
    return shown ? main : nullptr;
  }

  static std::string title(const std::string& label) {
    const char* text = webkit_web_view_get_title(window(label)->view());
    return text ? text : "";
  }

  static bool loaded(const std::string& label) {
    return !webkit_web_view_is_loading(window(label)->view()) && !title(label).empty();
  }

  static void run_script(const std::string& label, const std::string& script) {
    webkit_web_view_evaluate_javascript(window(label)->view(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  // Waits until the page's title starts with the prefix; the title.
  static std::string title_after(const std::string& label, const std::string& prefix) {
    pump_until([&] { return title(label).starts_with(prefix); });
    return title(label);
  }

  static inline GtkEnvironment* environment_ = nullptr;
  static inline GtkShell* shell_ = nullptr;
  static inline app::AppConfig* config_ = nullptr;
  static inline core::Status created_{};
  static inline std::string skip_reason_;
  static inline std::string last_caller_;
  static inline std::vector<std::string>* opened_ = new std::vector<std::string>();
};

TEST_F(GtkShellTest, CreatesTheFiveWindowsHiddenWithTheirFlags) {
  ASSERT_EQ(config_->windows.size(), 5u);
  for (const WindowConfig& config : config_->windows) {
    SCOPED_TRACE(config.label);
    const std::shared_ptr<GtkAppWindow> created = window(config.label);
    ASSERT_NE(created, nullptr);
    GtkWindow* gtk = GTK_WINDOW(created->widget());
    EXPECT_FALSE(gtk_widget_get_visible(created->widget()));
    EXPECT_EQ(created->is_visible().value(), false);
    // No frame of the window manager's (the main window's edge is GTK's own).
    const std::vector<std::uint32_t> hints =
        testing_support::window_cardinals(created->native_handle()->value, "_MOTIF_WM_HINTS");
    ASSERT_GE(hints.size(), 3u);
    EXPECT_EQ(hints[2], 0u);
    EXPECT_EQ(gtk_window_get_title(gtk), config.title);
    EXPECT_EQ(bool(gtk_window_get_resizable(gtk)), config.resizable);
    EXPECT_EQ(bool(gtk_window_get_accept_focus(gtk)), config.takes_focus);
    EXPECT_EQ(bool(gtk_window_get_skip_taskbar_hint(gtk)), !config.in_taskbar);
    // The test's screen has no compositor: every window is opaque.
    EXPECT_FALSE(gtk_widget_get_app_paintable(created->widget()));
    EXPECT_TRUE(created->native_handle().ok());
    EXPECT_EQ(created->outer_size().value(), (PhysicalSize{config.width, config.height}));
    // The hidden windows' pages load once the main window's page has.
    ASSERT_TRUE(pump_until([&] { return webkit_web_view_get_uri(created->view()) != nullptr; }));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(created->view())),
              "quillet://app/" + config.page + "?label=" + config.label);
    // Nothing is see-through here, so every page is painted by the processor.
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(
                  webkit_web_view_get_settings(created->view())),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

// The web processes this test program started, by their ids.
std::vector<int> web_processes() {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    // The kernel keeps 15 bytes of a program's name.
    if (parent == ::getpid() && text.substr(open + 1, close - open - 1) == "WebKitWebProces") {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

TEST_F(GtkShellTest, TheWindowsShareOneWebProcess) {
  for (const WindowConfig& config : config_->windows) {
    ASSERT_TRUE(pump_until([&] { return loaded(config.label); })) << config.label;
  }
  EXPECT_EQ(web_processes().size(), 1u);
  // One web context too, keeping WebKit's data in WebKit's own folder.
  WebKitWebContext* context = webkit_web_view_get_context(window("main")->view());
  for (const WindowConfig& config : config_->windows) {
    EXPECT_EQ(webkit_web_view_get_context(window(config.label)->view()), context) << config.label;
  }
  const char* data = webkit_website_data_manager_get_base_data_directory(
      webkit_web_context_get_website_data_manager(context));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::filesystem::path(data).filename(), "quillet-webkit");
}

TEST_F(GtkShellTest, LoadsEveryPageOverTheAppScheme) {
  const std::map<std::string, std::string> titles{{"main", "Varnel Quillet"},
                                                  {"popup", "Flowfill"},
                                                  {"genius-builder", "Genius Builder"},
                                                  {"context-menu", "Context Menu"},
                                                  {"capslock-indicator", "CapsLock Indicator"}};
  for (const auto& [label, expected] : titles) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(pump_until([&] { return loaded(label); })) << "title: " << title(label);
    EXPECT_EQ(title(label), expected);
  }
}

// A script that puts `handler` in front of the page's own receiver of native
// messages (a page's bridge installs one once it connects, maybe later), then
// runs `then`.
std::string receive_then(const std::string& handler, const std::string& then) {
  return "{ let page = window.__quilletReceive; const handler = " + handler +
         ";"
         "  Object.defineProperty(window, '__quilletReceive', { configurable: true,"
         "    get() { return (text) => { handler(text); if (page) page(text); }; },"
         "    set(value) { page = value; } });"
         "  " +
         then + " }";
}

std::string post_message(const std::string& message) {
  return "window.webkit.messageHandlers.quillet.postMessage(JSON.stringify(" + message + "));";
}

TEST_F(GtkShellTest, AnswersAnInvokeFromThePageThatSentIt) {
  const std::string show_reply = "(text) => { document.title = 'reply ' + text; }";
  ASSERT_TRUE(pump_until([] { return loaded("context-menu"); }));
  run_script("context-menu",
             receive_then(show_reply, post_message("{t: 'invoke', id: 7, cmd: 'ping', args: {}}")));
  EXPECT_EQ(title_after("context-menu", "reply "),
            R"(reply {"t":"reply","id":7,"ok":true,"v":{"pong":true}})");
  EXPECT_EQ(last_caller_, "context-menu");

  // The caller is the window of the view that sent it: the indicator, which
  // has no grant. The target is the genius builder, which no page shows by
  // itself (the main page shows its own window once it has loaded).
  ASSERT_TRUE(pump_until([] { return loaded("capslock-indicator"); }));
  run_script("capslock-indicator",
             receive_then(show_reply, post_message("{t: 'invoke', id: 8, cmd: 'shell:window.show', "
                                                   "args: {label: 'genius-builder'}}")));
  EXPECT_EQ(
      title_after("capslock-indicator", "reply "),
      R"(reply {"t":"reply","id":8,"ok":false,"v":"shell:window.show is not allowed for the window capslock-indicator"})");
  EXPECT_EQ(window("genius-builder")->is_visible().value(), false);
}

// The page's messages are held to the bridge's limit, as over the loopback
// socket: a call of 64 MiB is read (here the reader stops at its lone
// surrogate), one byte more fails with the limit; a value other than a text
// (the page's script messages carry no bytes) fails as no call in particular.
TEST_F(GtkShellTest, HoldsPageMessagesToTheBridgesLimit) {
  const std::string show_replies =
      "(text) => { window.replies = (window.replies || []).concat([JSON.parse(text)]);"
      "  document.title = 'replies ' + window.replies.length; }";
  const std::string sized = R"(
    const sized = (id, start, size) => {
      const head = '{"t":"invoke","id":' + id + ',"cmd":"ping","args":{"s":"' + start;
      return head + 'x'.repeat(size - head.length - 3) + '"}}';
    };
    const post = (message) => window.webkit.messageHandlers.quillet.postMessage(message);
    post(sized(11, '\\ud800', 64 * 1024 * 1024));
    post(sized(12, '', 64 * 1024 * 1024 + 1));
    post(new TextEncoder().encode('{"t":"invoke","id":13,"cmd":"ping","args":{}}'));
    post({t: 'invoke', id: 14, cmd: 'ping'});)";
  ASSERT_TRUE(pump_until([] { return loaded("genius-builder"); }));
  run_script("genius-builder", receive_then(show_replies, sized));
  ASSERT_EQ(title_after("genius-builder", "replies 4"), "replies 4");
  const auto reply = [](int index, const std::string& key) {
    std::string value;
    bool done = false;
    const std::string script =
        "JSON.stringify(window.replies[" + std::to_string(index) + "]." + key + ")";
    webkit_web_view_evaluate_javascript(
        window("genius-builder")->view(), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<std::pair<std::string*, bool*>*>(data);
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                           result, nullptr)) {
            gchar* text = jsc_value_to_string(value);
            *out->first = text;
            g_free(text);
            g_object_unref(value);
          }
          *out->second = true;
          delete out;
        },
        new std::pair<std::string*, bool*>(&value, &done));
    pump_until([&] { return done; });
    return value;
  };
  EXPECT_EQ(reply(0, "id"), "11");
  EXPECT_TRUE(reply(0, "v").starts_with(R"("Invalid bridge message: parse error at line 1)"))
      << reply(0, "v");
  EXPECT_EQ(reply(1, "id"), "12");
  EXPECT_EQ(reply(1, "v"),
            R"("Message too large for the bridge: 67108865 bytes, at most 67108864")");
  for (const int other : {2, 3}) {
    EXPECT_EQ(reply(other, "id"), "null");
    EXPECT_EQ(reply(other, "v"), R"("Invalid bridge message: not a text")");
  }
}

TEST_F(GtkShellTest, EventsReachThePagesAsText) {
  ASSERT_TRUE(pump_until([] { return loaded("popup"); }));
  run_script("popup",
             receive_then("(text) => { document.title = 'event ' + JSON.parse(text).payload.x; }",
                          "document.title = 'listening';"));
  ASSERT_EQ(title_after("popup", "listening"), "listening");
  ASSERT_TRUE(shell_->handle()->emit_to("popup", "test-event", R"({"x":"</script>'\"\u2028"})"));
  EXPECT_EQ(title_after("popup", "event "), "event </script>'\"\u2028");
  // A byte that is not UTF-8 arrives as the replacement character, and the
  // message with it.
  ASSERT_TRUE(shell_->handle()->emit_to("popup", "test-event", "{\"x\":\"a\xff\"}"));
  EXPECT_EQ(title_after("popup", "event a"), "event a\uFFFD");
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the heap in use (its allocator's own call).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

// A message costs the program nothing once the page has it: a list of 10,000
// entries goes to the main page as megabytes, again after every change.
TEST_F(GtkShellTest, AMessageIsLetGoOnceThePageHasIt) {
  ASSERT_TRUE(pump_until([] { return loaded("popup"); }));
  run_script("popup",
             receive_then("(text) => { document.title = 'n ' + JSON.parse(text).payload.n; }",
                          "document.title = 'listening';"));
  ASSERT_EQ(title_after("popup", "listening"), "listening");
  const std::string filler(2'000'000, 'x');
  const auto send = [&](int n) {
    const std::string payload = "{\"n\":" + std::to_string(n) + ",\"filler\":\"" + filler + "\"}";
    ASSERT_TRUE(shell_->handle()->emit_to("popup", "test-event", payload));
    ASSERT_EQ(title_after("popup", "n " + std::to_string(n)), "n " + std::to_string(n));
  };
  send(0);
  const std::size_t before = __sanitizer_get_current_allocated_bytes();
  constexpr int messages = 20;
  for (int n = 1; n <= messages; ++n) send(n);
  pump_for(200ms);
  const std::size_t after = __sanitizer_get_current_allocated_bytes();
  // Kept messages would hold 40 MB; WebKit's own caches come and go by less.
  EXPECT_LT(after, before + messages * filler.size() / 2);
}
#endif

TEST_F(GtkShellTest, BlocksInlineScriptsForeignNavigationAndNewWindows) {
  ASSERT_TRUE(pump_until([] { return loaded("main"); }));
  run_script("main", R"(
    var script = document.createElement('script');
    script.textContent = "document.title = 'inline ran';";
    document.body.append(script);
    const opened = window.open('https://example.com/', '_blank');
    document.title = 'opened ' + (opened === null);
    location.href = 'https://example.com/';)");
  EXPECT_EQ(title_after("main", "opened "), "opened true");
  pump_for(500ms);
  EXPECT_EQ(title("main"), "opened true");
  EXPECT_EQ(std::string(webkit_web_view_get_uri(window("main")->view())),
            "quillet://app/index.html?label=main");
}

TEST_F(GtkShellTest, OpensANewWindowLinkWithTheDesktopOnlyForWebAddresses) {
  if (!testing_support::program_exists("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(pump_until([] { return loaded("main"); }));
  const std::shared_ptr<GtkAppWindow> main = window("main");
  ASSERT_TRUE(main->show());
  ASSERT_TRUE(main->set_position({0, 0}));
  ASSERT_TRUE(pump_until([&] { return is_on_screen(main->widget()); }));
  opened_->clear();
  int clicks = 0;
  for (const std::string address : {"file:///etc/passwd", "https://example.com/page"}) {
    // A link over the whole page, clicked by the user.
    const std::string shown = "link " + std::to_string(++clicks);
    run_script("main",
               "{ document.body.innerHTML = ''; const a = document.createElement('a');"
               "a.href = '" +
                   address +
                   "'; a.target = '_blank'; a.textContent = 'link';"
                   "a.style = 'position:fixed;inset:0;display:block';"
                   "a.onclick = () => { document.title = 'clicked " +
                   shown + "'; }; document.body.append(a); document.title = '" + shown + "'; }");
    EXPECT_EQ(title_after("main", shown), shown);
    pump_for(200ms);
    const testing_support::CommandResult clicked = testing_support::run_command(
        {"xdotool", "mousemove", "--sync", std::to_string(100 * clicks), "300", "click", "1"},
        {.environment = {{"DISPLAY", environment_->display()}}});
    ASSERT_EQ(clicked.status, 0);
    // The page has seen this click before the next link replaces this one.
    EXPECT_EQ(title_after("main", "clicked "), "clicked " + shown);
    pump_for(300ms);
  }
  EXPECT_EQ(*opened_, std::vector<std::string>{"https://example.com/page"});
  EXPECT_EQ(std::string(webkit_web_view_get_uri(main->view())),
            "quillet://app/index.html?label=main");
  ASSERT_TRUE(main->hide());
}

// The last shown top-level window of the type (a dialog), or none.
GtkWidget* shown_toplevel(GType type) {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
        gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WIDGET(item->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

GtkWidget* open_message_dialog() {
  return shown_toplevel(GTK_TYPE_MESSAGE_DIALOG);
}

TEST_F(GtkShellTest, AnswersThePagesConfirmWithANativeDialog) {
  ASSERT_TRUE(pump_until([] { return loaded("main"); }));
  for (const auto& [response, answer] : {std::pair{GTK_RESPONSE_OK, "confirmed 1 true"},
                                         std::pair{GTK_RESPONSE_CANCEL, "confirmed 2 false"}}) {
    const std::string asked(answer, 12);
    run_script("main", "document.title = '" + asked + "' + confirm('Delete this snippet?');");
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = open_message_dialog()) != nullptr; }));
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    EXPECT_STREQ(text, "Delete this snippet?");
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    EXPECT_EQ(title_after("main", asked), answer);
  }
}

// The labels of the items of the shown pop-up menus (WebKit's context menu
// is one), mnemonic marks taken out.
std::vector<std::string> shown_menu_items() {
  std::vector<std::string> labels;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
    if (!gtk_widget_get_visible(window) || !child || !GTK_IS_MENU(child)) continue;
    GList* entries = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* entry = entries; entry; entry = entry->next) {
      if (!GTK_IS_MENU_ITEM(entry->data) || GTK_IS_SEPARATOR_MENU_ITEM(entry->data)) continue;
      const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(entry->data));
      std::string text = label ? label : "";
      std::erase(text, '_');
      labels.push_back(text);
    }
    g_list_free(entries);
  }
  g_list_free(toplevels);
  return labels;
}

bool xdotool(const std::string& display, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return testing_support::run_command(args, {.environment = {{"DISPLAY", display}}}).status == 0;
}

// A right-click anywhere in a page opens none of WebKit's own menu (Back,
// Forward, Stop, Reload); in a text field its editing items only.
TEST_F(GtkShellTest, ShowsNoneOfWebKitsMenuButATextFieldsEditingItems) {
  if (!testing_support::program_exists("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const std::shared_ptr<GtkAppWindow> main = show_main();
  ASSERT_NE(main, nullptr);
  run_script("main",
             "document.body.innerHTML = '<p style=\"position:fixed;left:0;top:0\">Some text</p>"
             "<input id=\"field\" value=\"typed\" style=\"position:fixed;left:600px;"
             "top:400px;width:200px;height:30px\">'; document.title = 'menus';");
  ASSERT_EQ(title_after("main", "menus"), "menus");
  pump_for(200ms);

  ASSERT_TRUE(
      xdotool(environment_->display(), {"mousemove", "--sync", "300", "300", "click", "3"}));
  pump_for(800ms);
  EXPECT_EQ(shown_menu_items(), std::vector<std::string>{});

  ASSERT_TRUE(
      xdotool(environment_->display(), {"mousemove", "--sync", "700", "415", "click", "3"}));
  ASSERT_TRUE(pump_until([] { return !shown_menu_items().empty(); }, 5s));
  const std::set<std::string> editing{"Cut",    "Copy",       "Paste",
                                      "Delete", "Select All", "Paste As Plain Text"};
  for (const std::string& label : shown_menu_items()) {
    EXPECT_TRUE(editing.contains(label)) << label;
  }
  ASSERT_TRUE(xdotool(environment_->display(), {"key", "Escape"}));
  EXPECT_TRUE(pump_until([] { return shown_menu_items().empty(); }, 5s));
  ASSERT_TRUE(main->hide());
}

// A page with changes it has not saved asks before it is left; Cancel keeps
// it as it is, OK lets it go.
TEST_F(GtkShellTest, AsksBeforeAPageWithUnsavedChangesIsLeft) {
  if (!testing_support::program_exists("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const std::shared_ptr<GtkAppWindow> main = show_main();
  ASSERT_NE(main, nullptr);
  run_script("main",
             "window.__kept = 'kept'; addEventListener('beforeunload', (event) => {"
             "  event.preventDefault(); event.returnValue = ''; });"
             "document.title = 'guarded';");
  ASSERT_EQ(title_after("main", "guarded"), "guarded");
  // A page asks only once the user has worked in it.
  ASSERT_TRUE(
      xdotool(environment_->display(), {"mousemove", "--sync", "300", "300", "click", "1"}));
  pump_for(300ms);

  for (const auto response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
    run_script("main", "location.reload();");
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = open_message_dialog()) != nullptr; }));
    gchar* text = nullptr;
    g_object_get(dialog, "text", &text, nullptr);
    EXPECT_STREQ(text, "Leave this page? The changes you made are not saved and will be lost.");
    g_free(text);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(main->widget()));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Varnel Quillet");
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    if (response == GTK_RESPONSE_CANCEL) {
      run_script("main", "document.title = 'still ' + window.__kept;");
      EXPECT_EQ(title_after("main", "still "), "still kept");
    }
  }
  // Let go: the page loaded again.
  EXPECT_TRUE(pump_until([] { return title("main") == "Varnel Quillet" && loaded("main"); }));
  ASSERT_TRUE(main->hide());
}

// The file dialog a page asks for belongs to the page's window, has a title
// and fits the 1280 x 800 screen with its buttons.
TEST_F(GtkShellTest, AFileDialogIsAChildOfItsWindowTitledAndOnTheScreen) {
  const std::shared_ptr<GtkAppWindow> main = show_main();
  ASSERT_NE(main, nullptr);
  int id = 20;
  for (const auto& [args, title] :
       {std::pair{std::string("{title: 'Import from .csv', filters: [{name: 'CSV', extensions: "
                              "['csv']}]}"),
                  std::string("Import from .csv")},
        std::pair{std::string("{}"), std::string("Open a File")}}) {
    SCOPED_TRACE(title);
    const std::string call = std::to_string(++id);
    const std::string show_reply = "(text) => { const m = JSON.parse(text); if (m.id === " + call +
                                   ") document.title = 'picked ' + JSON.stringify(m.v); }";
    run_script(
        "main",
        receive_then(show_reply, post_message("{t: 'invoke', id: " + call +
                                              ", cmd: 'shell:dialog.open', args: " + args + "}")));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] {
      dialog = shown_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
      return dialog && gtk_widget_get_mapped(dialog);
    }));
    pump_for(300ms);
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), title);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(main->widget()));
    GdkWindow* drawn = gtk_widget_get_window(dialog);
    ASSERT_NE(drawn, nullptr);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(drawn, &frame);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, 1280) << frame.width;
    EXPECT_LE(frame.y + frame.height, 800) << frame.height;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(title_after("main", "picked "), "picked null");
    run_script("main", "document.title = 'next';");
    ASSERT_EQ(title_after("main", "next"), "next");
  }
  ASSERT_TRUE(main->hide());
}

TEST_F(GtkShellTest, WindowOperationsFromAnotherThreadRunOnTheMainLoop) {
  const std::shared_ptr<AppWindow> popup = shell_->handle()->window("popup");
  std::thread([popup] {
    (void)popup->set_position({40, 60});
    (void)popup->show();
  }).join();
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_visible(window("popup")->widget()); }));
  EXPECT_TRUE(pump_until([&] {
    return popup->outer_position().value() == PhysicalPosition{40, 60};
  }));
  ASSERT_TRUE(popup->hide());
  EXPECT_FALSE(gtk_widget_get_visible(window("popup")->widget()));
}

TEST_F(GtkShellTest, StartDraggingMovesTheWindowWithTheHeldButton) {
  if (!testing_support::program_exists("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const std::shared_ptr<GtkAppWindow> main = window("main");
  ASSERT_TRUE(main->set_position({0, 0}));
  ASSERT_TRUE(main->show());
  ASSERT_TRUE(pump_until([&] {
    return is_on_screen(main->widget()) && main->outer_position().value() == PhysicalPosition{0, 0};
  }));
  // Without a held button nothing moves.
  ASSERT_TRUE(main->start_dragging());
  pump_for(200ms);
  EXPECT_EQ(main->outer_position().value(), (PhysicalPosition{0, 0}));

  // A press in the page's title bar, as the page's drag region sees it.
  ASSERT_TRUE(testing_support::drag_with_left_button(
      environment_->display(), {200, 20}, {300, 120}, [&] { ASSERT_TRUE(main->start_dragging()); },
      [&] {
        return main->outer_position().value() == PhysicalPosition{100, 100};
      }));
  EXPECT_TRUE(pump_until(
      [&] {
        return main->outer_position().value() == PhysicalPosition{100, 100};
      },
      5s))
      << main->outer_position()->x << ", " << main->outer_position()->y;
  ASSERT_TRUE(main->hide());
}

TEST_F(GtkShellTest, ACloseRequestThatNoHandlerKeepsHidesTheWindow) {
  const std::shared_ptr<AppWindow> main = shell_->handle()->window("main");
  int closes = 0;
  main->on_window_event([&](WindowEvent& event) {
    if (event.kind == WindowEventKind::close_requested) ++closes;
  });
  ASSERT_TRUE(main->show());
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_visible(window("main")->widget()); }));
  gtk_window_close(GTK_WINDOW(window("main")->widget()));
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(window("main")->widget()); }));
  EXPECT_EQ(closes, 1);
  EXPECT_NE(window("main")->view(), nullptr);
}

TEST_F(GtkShellTest, PutsTheTrayIconWithItsMenu) {
  std::vector<std::string> clicked;
  TrayIcon icon;
  icon.image = {2, 2, std::vector<std::uint8_t>(16, 0xff)};
  icon.tooltip = "Varnel Quillet";
  icon.menu = {{"show", "Show Window", true}, {"quit", "Quit", true}};
  icon.on_menu_event = [&](const TrayMenuEvent& event) { clicked.push_back(event.id); };
  core::Result<TrayPresence> presence = shell_->handle()->set_tray(icon);
  ASSERT_TRUE(presence) << presence.error().text();
  // The test's bus runs no StatusNotifier host.
  EXPECT_EQ(*presence, TrayPresence::no_tray_host);
  TrayIndicator* tray = shell_->app().tray();
  ASSERT_NE(tray, nullptr);
  GdkPixbuf* image = gdk_pixbuf_new_from_file(tray->image_file().c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(image), 2);
  g_object_unref(image);
  EXPECT_TRUE(tray->activate("quit"));
  EXPECT_TRUE(tray->activate("show"));
  EXPECT_FALSE(tray->activate("other"));
  EXPECT_EQ(clicked, (std::vector<std::string>{"quit", "show"}));

  // An image without pixels is refused.
  icon.image = {};
  EXPECT_FALSE(shell_->handle()->set_tray(icon));
}

// Without a StatusNotifier host, AppIndicator puts the icon in the X system
// tray (the XEmbed kind, as i3bar keeps), which owns a selection of the screen
// (the test's X server has one screen).
TEST_F(GtkShellTest, TheTrayIconShowsInAnXSystemTray) {
  GtkWidget* tray = gtk_invisible_new();
  gtk_widget_realize(tray);
  const GdkAtom selection = gdk_atom_intern_static_string("_NET_SYSTEM_TRAY_S0");
  ASSERT_TRUE(gtk_selection_owner_set(tray, selection, GDK_CURRENT_TIME));

  TrayIcon icon;
  icon.image = {2, 2, std::vector<std::uint8_t>(16, 0xff)};
  icon.tooltip = "Varnel Quillet";
  icon.menu = {{"show", "Show Window", true}};
  core::Result<TrayPresence> presence = shell_->handle()->set_tray(icon);
  ASSERT_TRUE(presence) << presence.error().text();
  EXPECT_EQ(*presence, TrayPresence::shown);

  gtk_selection_owner_set(nullptr, selection, GDK_CURRENT_TIME);
  gtk_widget_destroy(tray);
}

}  // namespace
}  // namespace quillet::shell::gtk
