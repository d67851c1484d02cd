/*
 * Serves the program's pages over HTTP and WebSocket on the loopback device and joins them to the
 * bridge. listen() creates the server and its origin, and requests then reach the static handlers
 * of Server, which check access before they answer. A connected page is kept in a map from socket
 * to window label; its messages go to the bridge, and replies and events come back through the
 * app's main loop before they are sent. The map belongs to the main thread, so work from other
 * threads must be posted there.
 */
#include "shell/loopback/loopback_shell.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "core/random.h"
#include "shell/bridge/bridge.h"
#include "shell/bridge/messages.h"
#include "shell/glib/desktop_open.h"
#include "shell/loopback/access.h"
#include "shell/loopback/desktop_channel.h"
#include "shell/loopback/loopback_app.h"
#include "shell/pages/served_files.h"

namespace quillet::shell::loopback {
namespace {

constexpr std::string_view kDesktopPrefix = "/test/desktop/";

// Makes 64 hex digits from 32 random bytes, high half first: 0xA7 becomes a7. None of them needs
// escaping in a URL.
std::string new_token() {
  std::uint8_t bytes[32];
  core::SystemRandom().fill(bytes);
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (const std::uint8_t byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

// The view points into the table and is valid only while the table lives. A key with an empty
// value gives an empty view, not nullopt.
std::optional<std::string_view> query_value(GHashTable* query, const char* key) {
  if (!query) return std::nullopt;
  const auto* value = static_cast<const char*>(g_hash_table_lookup(query, key));
  if (!value) return std::nullopt;
  return std::string_view(value);
}

std::optional<std::string_view> header(SoupServerMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
  if (!value) return std::nullopt;
  return std::string_view(value);
}

// SOUP_MEMORY_COPY makes libsoup take its own copy, so callers may pass a body that dies right
// after the call. The type goes through a std::string because a view need not end in a zero byte.
void respond(SoupServerMessage* message, guint status, std::string_view type,
             std::string_view body) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, std::string(type).c_str(), SOUP_MEMORY_COPY,
                                   body.data(), body.size());
}

bridge::BuiltinServices with_defaults(bridge::BuiltinServices services) {
  if (!services.open_address) services.open_address = glib::open_with_desktop;
  return services;
}

}  // namespace

// The libsoup callbacks receive a plain pointer to this object as their data, so it must not move:
// LoopbackShell holds it by unique_ptr.
struct LoopbackShell::Server {
  bridge::BuiltinServices services;
  std::function<void(std::string_view)> announce;
  std::shared_ptr<LoopbackApp> app = std::make_shared<LoopbackApp>();
  // Built from app and services, so both must stay declared above it; members are initialised in
  // the order of declaration.
  bridge::Bridge bridge{app, services};
  std::string token = new_token();
  SoupServer* soup = nullptr;
  std::string origin;
  // The connected pages by their window's label; main thread only.
  std::map<SoupWebsocketConnection*, std::string> sockets;
  // Null until attach_desktop() is called; the desktop paths answer 404 until then.
  std::unique_ptr<DesktopChannel> desktop;
  std::map<std::string, std::function<void()>, std::less<>> test_hooks;

  Server(bridge::BuiltinServices s, std::function<void(std::string_view)> a)
      : services(with_defaults(std::move(s))), announce(std::move(a)) {
    app->set_deliver([this](const std::optional<std::string>& label, const std::string& message) {
      // Several pages may share a label and each of them gets the message; no label means every
      // open page. A socket that is closing stays in the map until its closed signal, hence the
      // state test.
      for (const auto& [socket, socket_label] : sockets) {
        if (label && *label != socket_label) continue;
        if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) {
          soup_websocket_connection_send_text(socket, message.c_str());
        }
      }
    });
  }

  ~Server() {
    // The app can outlive this object through handle(), and the function it holds uses this
    // object, so it is cleared.
    app->set_deliver({});
    // A socket can outlive the server inside libsoup and close later on the
    // same main context: it must not call back into this server then.
    for (const auto& [socket, label] : sockets) {
      g_signal_handlers_disconnect_by_data(socket, this);
      g_object_unref(socket);
    }
    if (soup) {
      soup_server_disconnect(soup);
      g_object_unref(soup);
    }
  }

  // The braces fill path, token, origin and host in the order of RequestFacts. Swapping origin and
  // host would still compile.
  Access access(SoupServerMessage* message, const char* path, GHashTable* query) const {
    return check_access(
        {path, query_value(query, "token"), header(message, "Origin"), header(message, "Host")},
        token, origin);
  }

  static void refuse(SoupServerMessage* message, Access access) {
    switch (access) {
      case Access::no_token:
        return respond(message, SOUP_STATUS_UNAUTHORIZED, "text/plain", "A valid token is needed");
      case Access::foreign_origin:
        return respond(message, SOUP_STATUS_FORBIDDEN, "text/plain", "Foreign origin");
      case Access::foreign_host:
        return respond(message, SOUP_STATUS_FORBIDDEN, "text/plain", "Foreign host");
      case Access::allowed:
        break;
    }
  }

  // The access check covers the test paths too: they are not public and so need the token. Only
  // GET and HEAD go further, and what is no test path is looked up among the built files.
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path,
                         GHashTable* query, gpointer data) {
    auto* self = static_cast<Server*>(data);
    if (const Access access = self->access(message, path, query); access != Access::allowed) {
      return refuse(message, access);
    }
    const std::string_view method = soup_server_message_get_method(message);
    if (method != "GET" && method != "HEAD") {
      return respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "Method not allowed");
    }
    const std::string_view request_path = path;
    if (request_path.starts_with("/test/")) return self->answer_test(message, request_path, query);
    std::optional<pages::ServedFile> file =
        pages::serve_file(request_path == kFaviconPath ? "/icon.png" : request_path);
    if (!file) return respond(message, SOUP_STATUS_NOT_FOUND, "text/plain", "Not found");
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    const std::string socket_source = "ws://" + self->origin.substr(self->origin.find("//") + 2);
    for (const auto& [name, value] : pages::served_headers(socket_source)) {
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    respond(message, SOUP_STATUS_OK, file->content_type, file->body);
  }

  // State and tray are answered in every build, the other paths only when QUILLET_TEST_CHANNEL is
  // defined. A path that no branch takes ends in 404.
  void answer_test(SoupServerMessage* message, std::string_view path, GHashTable* query) {
    if (path == "/test/state") {
      // Starting from object() and array() makes empty collections come out as {} and []; a
      // default json value would be null.
      nlohmann::json windows = nlohmann::json::object();
      for (const auto& [label, state] : app->window_states()) {
        windows[label] = {{"visible", state.visible},     {"focused", state.focused},
                          {"minimized", state.minimized}, {"x", state.position.x},
                          {"y", state.position.y},        {"width", state.size.width},
                          {"height", state.size.height},  {"always_on_top", state.always_on_top}};
      }
      nlohmann::json connected = nlohmann::json::array();
      // One entry per socket, so a label appears twice when two pages of a window are connected.
      // The order follows the map's pointer keys, not the time of connecting.
      for (const auto& [socket, label] : sockets) connected.push_back(label);
      nlohmann::json log = nlohmann::json::array();
      for (const LoggedAction& entry : app->action_log()) {
        log.push_back({{"ms", entry.ms}, {"action", entry.action}});
      }
      const nlohmann::json state = {{"windows", windows}, {"connected", connected}, {"log", log}};
      return respond(message, SOUP_STATUS_OK, "application/json",
                     state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (path == "/test/tray") {
      const std::optional<std::string_view> id = query_value(query, "id");
      // An id clicks that menu item, no id clicks the icon. Without a tray icon both return false
      // and the answer is 409.
      const bool clicked = id ? app->click_tray_menu(std::string(*id)) : app->click_tray_icon();
      return respond(message, clicked ? SOUP_STATUS_OK : SOUP_STATUS_CONFLICT, "application/json",
                     clicked ? "true" : "false");
    }
#ifdef QUILLET_TEST_CHANNEL
    if (path == "/test/emit") return emit_native_event(message, query);
    if (path == "/test/file-dialog") {
      const std::optional<std::string_view> picked = query_value(query, "path");
      app->answer_next_file_dialog(picked ? std::optional<std::string>(*picked) : std::nullopt);
      return respond(message, SOUP_STATUS_OK, "application/json", "true");
    }
    if (path == "/test/hook") {
      // A missing name is looked up as an empty one. The hook runs on this thread and returns
      // before the reply is written.
      const auto hook = test_hooks.find(query_value(query, "name").value_or(""));
      if (hook == test_hooks.end())
        return respond(message, SOUP_STATUS_NOT_FOUND, "text/plain", "No such hook");
      hook->second();
      return respond(message, SOUP_STATUS_OK, "application/json", "true");
    }
    // The prefix has 14 characters, so /test/desktop/key is passed on as key. The query callback
    // holds a plain pointer to the table and is used only while answer() runs.
    if (path.starts_with(kDesktopPrefix) && desktop) {
      const ChannelReply reply =
          desktop->answer(path.substr(kDesktopPrefix.size()),
                          [query](const char* key) { return query_value(query, key); });
      return respond(message, reply.status, "application/json", reply.json);
    }
#endif
    respond(message, SOUP_STATUS_NOT_FOUND, "text/plain", "Not found");
  }

  // Sends the event as the native side does: to every page, or to the window
  // `to` names; `payload` is JSON text (no payload when absent).
  void emit_native_event(SoupServerMessage* message, GHashTable* query) {
    const std::optional<std::string_view> name = query_value(query, "name");
    const std::optional<std::string_view> payload = query_value(query, "payload");
    // accept() checks the text without throwing: {"a":1} passes, a bare word such as hello does
    // not and gets 400.
    if (!name || (payload && !nlohmann::json::accept(*payload))) {
      return respond(message, SOUP_STATUS_BAD_REQUEST, "text/plain", "A name and a JSON payload");
    }
    const std::optional<std::string_view> to = query_value(query, "to");
    const core::Status sent = to ? app->emit_to(*to, *name, payload) : app->emit(*name, payload);
    if (!sent) return respond(message, SOUP_STATUS_BAD_REQUEST, "text/plain", sent.error().text());
    respond(message, SOUP_STATUS_OK, "application/json", "true");
  }

  // Runs before the WebSocket upgrade: a refused request never gets a socket.
  static void on_bridge_headers(SoupServer*, SoupServerMessage* message, const char* path,
                                GHashTable* query, gpointer data) {
    auto* self = static_cast<Server*>(data);
    if (const Access access = self->access(message, path, query); access != Access::allowed) {
      return refuse(message, access);
    }
    // Tests only that a label is present; an empty one gets through here and is closed in
    // on_bridge().
    if (!query_value(query, "label")) {
      respond(message, SOUP_STATUS_BAD_REQUEST, "text/plain", "No window label");
    }
  }

  // libsoup passes no query table to a WebSocket handler, so it is decoded again from the URI,
  // with an empty text when there is none. A failed access check or an empty label closes the
  // socket before it enters the map.
  static void on_bridge(SoupServer*, SoupServerMessage* message, const char* path,
                        SoupWebsocketConnection* socket, gpointer data) {
    auto* self = static_cast<Server*>(data);
    GHashTable* query = soup_form_decode(g_uri_get_query(soup_server_message_get_uri(message))
                                             ? g_uri_get_query(soup_server_message_get_uri(message))
                                             : "");
    const Access access = self->access(message, path, query);
    // Copied, since the view points into the table that is freed next.
    const std::string label(query_value(query, "label").value_or(""));
    g_hash_table_unref(query);
    if (access != Access::allowed || label.empty()) {
      soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
      return;
    }
    // libsoup's own limit is far smaller; above this one it closes the socket
    // with "message too big" (1009).
    soup_websocket_connection_set_max_incoming_payload_size(socket, bridge::kMaxMessageBytes);
    // The map owns one reference to the socket, given back in on_socket_closed() or ~Server().
    // Without it the connection could be freed while the map still points to it.
    self->sockets[g_object_ref(socket)] = label;
    self->app->log_action(label + ".connected");
    g_signal_connect(socket, "message", G_CALLBACK(on_socket_message), self);
    g_signal_connect(socket, "closed", G_CALLBACK(on_socket_closed), self);
  }

  static void on_socket_message(SoupWebsocketConnection* socket, gint type, GBytes* bytes,
                                gpointer data) {
    auto* self = static_cast<Server*>(data);
    const auto found = self->sockets.find(socket);
    if (found == self->sockets.end()) return;
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // Built from the size, since the bytes may hold zeros. The search below wants the exact
    // spelling without spaces and decides only what is logged; the bridge gets the message either
    // way.
    const std::string_view message(text, size);
    if (message.find("\"t\":\"invoke\"") != std::string_view::npos) {
      self->app->log_action(found->second + ".invoke");
    }
    // Replies may come from worker threads: they go out on the main thread, and
    // only while the page is still connected.
    std::weak_ptr<LoopbackApp> weak = self->app;
    const bridge::MessageForm form =
        type == SOUP_WEBSOCKET_DATA_TEXT ? bridge::MessageForm::text : bridge::MessageForm::bytes;
    self->bridge.receive(
        found->second, message,
        [self, socket, weak](std::string reply) {
          // The weak pointer keeps a slow command from holding the app alive; once the app is gone
          // the reply is dropped.
          const std::shared_ptr<LoopbackApp> app = weak.lock();
          if (!app) return;
          app->post([self, socket, reply = std::move(reply)] {
            // The page may have closed between the post and this task. on_socket_closed() gives up
            // the map's reference, so the lookup must come before the pointer is used.
            if (!self->sockets.contains(socket)) return;
            if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) {
              soup_websocket_connection_send_text(socket, reply.c_str());
            }
          });
        },
        form);
  }

  static void on_socket_closed(SoupWebsocketConnection* socket, gpointer data) {
    auto* self = static_cast<Server*>(data);
    const auto found = self->sockets.find(socket);
    if (found == self->sockets.end()) return;
    // Logged before the erase, which destroys the label. The unref then gives back the reference
    // taken in on_bridge().
    self->app->log_action(found->second + ".disconnected");
    self->sockets.erase(found);
    g_object_unref(socket);
  }
};

LoopbackShell::LoopbackShell(bridge::BuiltinServices services,
                             std::function<void(std::string_view line)> announce)
    : server_(std::make_unique<Server>(std::move(services), std::move(announce))) {}

// Defined here, where Server is complete, as unique_ptr needs that to delete it.
LoopbackShell::~LoopbackShell() = default;

// Shares ownership, so a caller may keep the app after the shell is gone; its messages then reach
// no page.
std::shared_ptr<AppHandle> LoopbackShell::handle() {
  return server_->app;
}

core::Status LoopbackShell::create_windows(std::span<const WindowConfig> windows) {
  server_->app->add_windows(windows);
  return {};
}

void LoopbackShell::set_command_handler(CommandHandler handler) {
  server_->bridge.set_command_handler(std::move(handler));
}

// A second hook under the same name replaces the first.
void LoopbackShell::add_test_hook(std::string name, std::function<void()> hook) {
  server_->test_hooks[std::move(name)] = std::move(hook);
}

// The callback shares the app and does not touch the server. The desktop is kept by reference and
// must outlive the channel made here.
void LoopbackShell::attach_desktop(platform::sim::SimDesktop& desktop) {
  server_->desktop = std::make_unique<DesktopChannel>(
      desktop, [app = server_->app] { app->focus_left_the_app(); });
}

// Only the first successful call opens the server; later ones return the same address and token.
// The handlers run from the main loop, so origin is set before they compare with it.
core::Result<std::string> LoopbackShell::listen() {
  Server& s = *server_;
  if (!s.soup) {
    s.soup = soup_server_new("server-header", "Quillet", nullptr);
    // On the loopback device compressing a message buys nothing and costs the
    // most where it is largest: a list of 100,000 entries took a second.
    soup_server_remove_websocket_extension(s.soup, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
    soup_server_add_early_handler(s.soup, "/bridge", Server::on_bridge_headers, &s, nullptr);
    soup_server_add_websocket_handler(s.soup, "/bridge", nullptr, nullptr, Server::on_bridge, &s,
                                      nullptr);
    // A null path makes this the handler for paths that have none of their own.
    soup_server_add_handler(s.soup, nullptr, Server::on_request, &s, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(s.soup, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      std::string text = "Cannot listen on 127.0.0.1: ";
      text += error ? error->message : "unknown error";
      if (error) g_error_free(error);
      // Released and reset to null, so that a later call tries again and ~Server() does not
      // release it twice.
      g_object_unref(s.soup);
      s.soup = nullptr;
      return core::Error(std::move(text));
    }
    GSList* uris = soup_server_get_uris(s.soup);
    const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    s.origin = "http://127.0.0.1:" + std::to_string(port);
  }
  return s.origin + "/?token=" + s.token;
}

// Returns 1 when the server cannot listen, otherwise the exit code of the app's loop. The address
// line must go out before run(), which blocks until an exit is requested.
int LoopbackShell::run_main_loop() {
  core::Result<std::string> address = listen();
  if (!address) {
    std::fprintf(stderr, "[Startup] %s\n", address.error().text().c_str());
    return 1;
  }
  const std::string line = "QUILLET_UI " + *address;
  if (server_->announce) {
    server_->announce(line);
  } else {
    std::printf("%s\n", line.c_str());
    // Output to a pipe is held in a buffer, so without this flush a reader would wait for the
    // address while run() blocks.
    std::fflush(stdout);
  }
  return server_->app->run();
}

}  // namespace quillet::shell::loopback
