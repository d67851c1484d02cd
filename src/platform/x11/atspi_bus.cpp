/*
 * Finds the accessibility bus, opens a private connection to it and makes blocking calls on that
 * connection. connect() gets an address from the environment, the X root window or the session
 * bus, in that order, and returns an object that owns the open connection until its destructor
 * closes it. Failures of any step are reported as null or empty results without an error text.
 * connect() iterates the calling thread's default main context while it waits, so other work
 * queued there may run meanwhile.
 */
#include "platform/x11/atspi_bus.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>

#include "platform/x11/root_property.h"

namespace quillet::platform::x11 {
namespace {

using std::chrono::milliseconds;

constexpr GDBusConnectionFlags kBusFlags = static_cast<GDBusConnectionFlags>(
    G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

int timeout_ms(milliseconds limit) {
  // At least 1, because GDBus takes -1 as its own default timeout; at most one minute, so 90,000
  // becomes 60,000.
  return static_cast<int>(std::clamp<milliseconds::rep>(limit.count(), 1, 60'000));
}

// A private connection to the bus at `address`, opened on the thread-default
// main context; nothing when it is not open within `limit` (a bus that accepts
// the socket but never answers is given up).
GDBusConnection* open_connection(const std::string& address, milliseconds limit) {
  struct Opening {
    GDBusConnection* connection = nullptr;
    bool done = false;
    bool late = false;
  } opening;
  // The asynchronous open delivers its callback to the thread-default context, so the timer is
  // attached to the same one and a single loop serves both.
  GMainContext* context = g_main_context_ref_thread_default();
  GCancellable* cancel = g_cancellable_new();
  g_dbus_connection_new_for_address(
      address.c_str(), kBusFlags, nullptr, cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Opening*>(data);
        o->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
        o->done = true;
      },
      &opening);
  GSource* timer = g_timeout_source_new(static_cast<guint>(timeout_ms(limit)));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        static_cast<Opening*>(data)->late = true;
        return G_SOURCE_REMOVE;
      },
      &opening, nullptr);
  g_source_attach(timer, context);
  while (!opening.done && !opening.late) g_main_context_iteration(context, TRUE);
  // `opening` is on this stack frame, so the timer must not be left attached with a pointer to it.
  g_source_destroy(timer);
  g_source_unref(timer);
  if (!opening.done) {
    // The callback still comes, with the cancellation: wait for it, since it
    // writes to `opening`.
    g_cancellable_cancel(cancel);
    while (!opening.done) g_main_context_iteration(context, TRUE);
  }
  g_object_unref(cancel);
  g_main_context_unref(context);
  // Null when opening failed or was cancelled. If the connection was completed just before the
  // cancellation took hold, it is returned although it is late, so it does not leak.
  return opening.connection;
}

void close_connection(GDBusConnection* connection) {
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
}

std::string session_bus_answer(milliseconds limit) {
  const char* session_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!session_address || !*session_address) return {};
  GDBusConnection* session = open_connection(session_address, limit);
  if (!session) return {};
  // Without auto-start, a session that runs no accessibility service is left as it is and gives no
  // address. The session connection serves this one question and is closed before the reply is
  // read, which stays valid on its own.
  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms(limit), nullptr, nullptr);
  close_connection(session);
  if (!reply) return {};
  const gchar* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  std::string out = address ? address : "";
  g_variant_unref(reply);
  return out;
}

// The environment variable and the root window property need no bus call, so they come first. The
// first source that answers wins: if its address cannot be opened, the later ones are not tried.
std::string a11y_bus_address(milliseconds limit) {
  if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return address;
  if (const char* display = std::getenv("DISPLAY"); display && *display) {
    if (std::optional<std::string> address = root_text_property(display, "AT_SPI_BUS")) {
      return *address;
    }
  }
  return session_bus_answer(limit);
}

}  // namespace

// `limit` applies to each wait separately: opening the session bus, asking it and opening the
// accessibility bus may each take that long.
std::unique_ptr<AtspiBus> AtspiBus::connect(milliseconds limit) {
  const std::string address = a11y_bus_address(limit);
  if (address.empty()) return nullptr;
  GDBusConnection* connection = open_connection(address, limit);
  if (!connection) return nullptr;
  // Losing the bus must not end the process; closed() reports it and the owner can connect again.
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return std::unique_ptr<AtspiBus>(new AtspiBus(connection));
}

AtspiBus::~AtspiBus() {
  close_connection(connection_);
}

bool AtspiBus::closed() const {
  return g_dbus_connection_is_closed(connection_);
}

// GDBus checks the reply against `reply_type` and fails the call on a mismatch, so a non-null
// result can be unpacked with that format without another check. A timeout, a remote error and a
// closed connection all give null.
VariantPtr AtspiBus::call(const AccessibleRef& object, const char* interface, const char* method,
                          GVariant* parameters, const char* reply_type, milliseconds limit) {
  return VariantPtr(g_dbus_connection_call_sync(
      connection_, object.bus.c_str(), object.path.c_str(), interface, method, parameters,
      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms(limit), nullptr,
      nullptr));
}

// Asks the bus itself, not the application, so a hung application does not delay the answer.
std::optional<std::uint32_t> AtspiBus::process_of(const std::string& bus_name, milliseconds limit) {
  const VariantPtr reply =
      call({"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
           "GetConnectionUnixProcessID", g_variant_new("(s)", bus_name.c_str()), "(u)", limit);
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  return pid;
}

}  // namespace quillet::platform::x11
