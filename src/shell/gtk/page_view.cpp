#include "shell/gtk/page_view.h"

#include <string.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "core/stack_wipe.h"
#include "shell/bridge/builtins.h"
#include "shell/gtk/page_address.h"
#include "shell/gtk/page_context_menu.h"

namespace quillet::shell::gtk {
namespace {

constexpr const char* kHandlerName = "quillet";
constexpr std::string_view kLeavePageQuestion =
    "Leave this page? The changes you made are not saved and will be lost.";

void delete_handlers(gpointer data, GClosure*) {
  delete static_cast<PageViewHandlers*>(data);
}

// A message may carry a password (the vault's, an entry's): its text is
// handed on without a copy and zeroed before it is freed, and so is what the
// calls that handled it left on the stack.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* handlers = static_cast<PageViewHandlers*>(data);
  if (!handlers->message) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    const std::size_t size = std::strlen(text);
    handlers->message(std::string_view(text, size), bridge::MessageForm::text);
    explicit_bzero(text, size);
    g_free(text);
    core::wipe_stack_below();
    return;
  }
  // Script messages carry no bytes: an array buffer arrives as an object.
  handlers->message({}, bridge::MessageForm::other);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* handlers = static_cast<PageViewHandlers*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link with a new-window target: web, mail and telephone addresses go
    // to the desktop, the page stays where it is.
    if (webkit_navigation_action_get_navigation_type(action) ==
            WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        bridge::is_openable_address(address) && handlers->open_address) {
      handlers->open_address(std::string(address));
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (is_app_address(address)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// No page opens a window of its own.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* handlers = static_cast<PageViewHandlers*>(data);
  const std::string text = webkit_script_dialog_get_message(dialog);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      if (!handlers->alert) return FALSE;
      webkit_script_dialog_ref(dialog);
      handlers->alert(text, [dialog] {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
      });
      return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      if (!handlers->confirm) return FALSE;
      webkit_script_dialog_ref(dialog);
      // A page asks before it is left (reloaded or closed) only while it holds
      // changes that are not saved; WebKit gives no text of the page's.
      handlers->confirm(
          webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM
              ? std::string(kLeavePageQuestion)
              : text,
          [dialog](bool ok) {
            webkit_script_dialog_confirm_set_confirmed(dialog, ok);
            webkit_script_dialog_close(dialog);
            webkit_script_dialog_unref(dialog);
          });
      return TRUE;
    default:
      // A prompt gets WebKit's own dialog.
      return FALSE;
  }
}

// The settings of a new view. They go in with the view, before its page
// exists: a painting mode switched on a running page that shares its web
// process with others ends that process.
WebKitSettings* page_settings(bool see_through) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  // Painted by the processor, a page needs no GL compositor, whose contexts,
  // buffers and threads cost the web process about 100 MB for the main
  // window alone. A see-through page keeps the compositor (its layers are
  // painted by the processor as well, see gtk_shell.cpp): without it, its
  // clear parts keep what was drawn there before.
  if (!see_through) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

}  // namespace

WebKitWebView* create_page_view(WebKitWebContext* context, WebKitWebView* related, bool see_through,
                                PageViewHandlers handlers) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitSettings* settings = page_settings(see_through);
  // A related view takes its context from the other view.
  auto* view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             content, "settings", settings, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                             content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);

  auto* kept = new PageViewHandlers(std::move(handlers));
  g_signal_connect_data(content, "script-message-received::quillet", G_CALLBACK(on_script_message),
                        kept, delete_handlers, GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler(content, kHandlerName);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), kept);
  g_signal_connect(view, "create", G_CALLBACK(on_create), kept);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), kept);
  trim_context_menu(view);

  // Dropped files would navigate the view away from its page.
  gtk_drag_dest_unset(GTK_WIDGET(view));

  return view;
}

void load_page(WebKitWebView* view, std::string_view page, std::string_view label) {
  webkit_web_view_load_uri(view, page_address(page, label).c_str());
}

void send_to_page(WebKitWebView* view, std::string_view message) {
  // The message goes in as the argument of a fixed function, not as script
  // text: nothing of it can become script, and the engine neither parses nor
  // keeps a script as long as the message (10,000 snippets make a list of
  // megabytes).
  static constexpr char kReceive[] = "window.__quilletReceive && window.__quilletReceive(text);";
  gchar* text = g_utf8_make_valid(message.data(), static_cast<gssize>(message.size()));
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "text", g_variant_new_take_string(text));
  // WebKit reads the arguments without taking the floating reference, so
  // they are held here and let go after the call: a floating one would stay
  // (as large as the message) for every message.
  GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
  webkit_web_view_call_async_javascript_function(view, kReceive, -1, arguments, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  g_variant_unref(arguments);
}

}  // namespace quillet::shell::gtk
