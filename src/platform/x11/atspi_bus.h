// The accessibility bus as the caret lookup reaches it: a private D-Bus
// connection of its own, never the one of the AT-SPI library (GTK's
// accessibility bridge in this process uses that library, which is not
// thread-safe), with a time limit on connecting and on every call. Use it on
// one thread, whose thread-default main context nothing else iterates.
//
// The bus's address is found as the AT-SPI library finds it: AT_SPI_BUS_ADDRESS,
// the display's AT_SPI_BUS root property, else org.a11y.Bus.GetAddress on the
// session bus (which is never started for it).
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace quillet::platform::x11 {

// An accessible object: its application's bus name and its object path.
struct AccessibleRef {
  std::string bus;
  std::string path;
  friend bool operator==(const AccessibleRef&, const AccessibleRef&) = default;
};

struct VariantDeleter {
  void operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantDeleter>;

class AtspiBus {
 public:
  // Nothing when no accessibility bus answers within `limit`.
  static std::unique_ptr<AtspiBus> connect(std::chrono::milliseconds limit);
  ~AtspiBus();
  AtspiBus(const AtspiBus&) = delete;
  AtspiBus& operator=(const AtspiBus&) = delete;

  // The bus went away (it is connected again by a new `connect`).
  bool closed() const;
  // The method's reply, of `reply_type`; nothing on an error or when `limit`
  // passes first. `parameters` (null for none) is taken over when floating.
  VariantPtr call(const AccessibleRef& object, const char* interface, const char* method,
                  GVariant* parameters, const char* reply_type, std::chrono::milliseconds limit);
  // The process behind a bus name, as the bus itself tells it.
  std::optional<std::uint32_t> process_of(const std::string& bus_name,
                                          std::chrono::milliseconds limit);

 private:
  explicit AtspiBus(GDBusConnection* connection) : connection_(connection) {}
  GDBusConnection* connection_;
};

}  // namespace quillet::platform::x11
