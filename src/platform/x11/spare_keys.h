// Keys that the layout leaves without symbols, lent out to type characters the
// layout has no key for. A lent key gives its one symbol on every level, with
// Caps Lock too (its type consumes Shift and Lock), and keeps it until it is the
// least recently used one and another symbol needs a key. A client reads the
// mapping of a key when it handles the key's event, which can be much later
// on a busy machine: before a key pressed less than `reuse_delay` ago gets
// another symbol, the client is asked to catch up (`catch_up`, true once it has
// handled everything sent before), else the rest of the delay is waited.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "platform/x11/keymap.h"

namespace quillet::platform::x11 {

class SpareKeys {
 public:
  static constexpr std::chrono::milliseconds reuse_delay{500};

  // The keys that are free now (a new keymap): keys still holding the symbol
  // this object gave them stay lent, the others are forgotten.
  void reset(Display* display, const std::vector<KeyCode32>& free_keys);
  // A key that gives `symbol`, mapped now when needed; nothing when no key is free.
  std::optional<KeyCode32> key_for(Display* display, KeySymbol symbol,
                                   const std::function<bool()>& catch_up);
  // Whether the key is one of the spare keys.
  bool contains(KeyCode32 key) const;
  // Whether a key has been lent `symbol` already (key_for maps none for it).
  bool lends(KeySymbol symbol) const;
  // Takes the symbols off every key this object mapped.
  void give_back(Display* display);

 private:
  struct Lent {
    KeySymbol symbol = 0;
    std::chrono::steady_clock::time_point used{};
  };

  std::list<KeyCode32> order_;  // least recently used first
  std::map<KeyCode32, Lent> lent_;
  // When a client last caught up with every key sent before.
  std::chrono::steady_clock::time_point caught_up_{};
};

}  // namespace quillet::platform::x11
