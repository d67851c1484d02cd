#include "shell/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <utility>
#include <vector>

#include "shell/bridge/bridge.h"
#include "shell/glib/desktop_open.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/page_view.h"
#include "shell/gtk/website_data.h"
#include "shell/gtk/window_paint.h"

namespace quillet::shell::gtk {

struct GtkShell::Parts {
  bridge::BuiltinServices services;
  std::shared_ptr<GtkApp> app = std::make_shared<GtkApp>();
  bridge::Bridge bridge{app, services};
  WebKitWebContext* context = nullptr;
  // The view whose web process the others share; owned by its window.
  WebKitWebView* first_view = nullptr;
  // The pages that load once the first view's page has loaded; the views are
  // owned by their windows.
  std::vector<std::pair<WebKitWebView*, WindowConfig>> waiting;
  bool first_loaded = false;
  gulong first_load_handler = 0;

  explicit Parts(bridge::BuiltinServices s) : services(std::move(s)) {}
  ~Parts() {
    if (first_view && !first_loaded) g_signal_handler_disconnect(first_view, first_load_handler);
    app->close_all();
    if (context) g_object_unref(context);
  }
};

core::Result<std::unique_ptr<GtkShell>> GtkShell::start(bridge::BuiltinServices services) {
  // The pages that keep WebKit's compositing (the see-through ones) have
  // their layers painted by the processor as well: painting them on the GPU
  // would hold a GL painting context, its caches and painting threads in the
  // web process for a few small windows (some 15 MB at rest). Set before GTK
  // and WebKit start, so before the web process, which inherits it, exists;
  // a value the user set stays.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    return core::Error("GTK cannot open the display");
  }
  if (!services.open_address) services.open_address = glib::open_with_desktop;
  auto parts = std::make_unique<Parts>(std::move(services));
  WebKitWebsiteDataManager* website_data = new_website_data_manager();
  parts->context = webkit_web_context_new_with_website_data_manager(website_data);
  g_object_unref(website_data);
  register_page_scheme(parts->context);
  return std::unique_ptr<GtkShell>(new GtkShell(std::move(parts)));
}

GtkShell::GtkShell(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
GtkShell::~GtkShell() = default;

std::shared_ptr<AppHandle> GtkShell::handle() {
  return parts_->app;
}

GtkApp& GtkShell::app() {
  return *parts_->app;
}

core::Status GtkShell::create_windows(std::span<const WindowConfig> windows) {
  Parts& parts = *parts_;
  // The pages share one web process, whose main thread runs them one at a
  // time: the first window's page (the main window's, the one shown at start)
  // loads alone, and the others, hidden at start, once it has loaded.
  static constexpr auto load_the_others =
      +[](WebKitWebView* first, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        auto& waited = *static_cast<Parts*>(data);
        g_signal_handler_disconnect(first, waited.first_load_handler);
        waited.first_loaded = true;
        for (const auto& [view, config] : waited.waiting)
          load_page(view, config.page, config.label);
        waited.waiting.clear();
      };
  for (const WindowConfig& config : windows) {
    const std::string label = config.label;
    std::weak_ptr<GtkApp> weak = parts.app;
    PageViewHandlers handlers;
    handlers.message = [&parts, label, weak](std::string_view text, bridge::MessageForm form) {
      parts.bridge.receive(
          label, text,
          [label, weak](std::string reply) {
            if (const std::shared_ptr<GtkApp> app = weak.lock()) {
              app->send_to_window(label, std::move(reply));
            }
          },
          form);
    };
    // A page's dialogs belong to its window and carry the window's title.
    handlers.alert = [weak, label, title = config.title](std::string text,
                                                         std::function<void()> done) {
      if (const std::shared_ptr<GtkApp> app = weak.lock()) {
        app->show_message({title, std::move(text), MessageKind::info, label}, std::move(done));
      }
    };
    handlers.confirm = [weak, label, title = config.title](std::string text,
                                                           std::function<void(bool)> answered) {
      if (const std::shared_ptr<GtkApp> app = weak.lock()) {
        app->ask_confirm({title, std::move(text), label}, std::move(answered));
      }
    };
    handlers.open_address = [&parts](std::string address) {
      (void)parts.services.open_address(address);
    };
    // One web process for all the windows: every view is related to the first.
    WebKitWebView* view = create_page_view(parts.context, parts.first_view,
                                           paints_see_through(config), std::move(handlers));
    std::shared_ptr<GtkAppWindow> window =
        GtkAppWindow::create(config, view, parts.app->main_thread());
    if (!window->widget()) return core::Error("Cannot create the window " + config.label);
    parts.app->add_window(std::move(window));
    if (!parts.first_view) {
      parts.first_view = view;
      load_page(view, config.page, config.label);
      parts.first_load_handler =
          g_signal_connect(view, "load-changed", G_CALLBACK(load_the_others), &parts);
    } else if (parts.first_loaded) {
      load_page(view, config.page, config.label);
    } else {
      parts.waiting.emplace_back(view, config);
    }
  }
  return {};
}

void GtkShell::set_command_handler(CommandHandler handler) {
  parts_->bridge.set_command_handler(std::move(handler));
}

int GtkShell::run_main_loop() {
  return parts_->app->run();
}

}  // namespace quillet::shell::gtk
