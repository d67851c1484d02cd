// Taps keys on an X display through XTest from a connection kept open, so that
// a measurement starts at the press itself rather than at a program's start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillet::testing_support {

class KeyTapper {
 public:
  // Nothing (with the reason in `error`) when the display or XTest is missing.
  static std::unique_ptr<KeyTapper> open(const std::string& display, std::string& error);
  ~KeyTapper();
  KeyTapper(const KeyTapper&) = delete;
  KeyTapper& operator=(const KeyTapper&) = delete;

  // Presses and releases the key of the symbol ("space", "Tab"), sent at once;
  // false when no key gives it.
  bool tap(const std::string& symbol);
  // The same, and the server's time (ms) of the press; nothing when no key
  // gives the symbol.
  std::optional<std::uint32_t> tap_timed(const std::string& symbol);

 private:
  struct Connection;
  explicit KeyTapper(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace quillet::testing_support
