// Keys that the layout leaves without symbols, lent out to type characters the
// layout has no key for: a key is given one symbol (the same on every level, so
// Shift and Caps Lock do not change it) and keeps it until it is the least
// recently used one and another symbol needs a key. A client that reads the
// keyboard mapping late still finds the symbol of a key pressed a moment ago.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "platform/x11/keymap.h"

namespace quillet::platform::x11 {

class SpareKeys {
 public:
  // The keys that are free now (a new keymap): keys still holding the symbol
  // this object gave them stay lent, the others are forgotten.
  void reset(Display* display, const std::vector<KeyCode32>& free_keys);
  // A key that gives `symbol`, mapped now when needed; nothing when no key is free.
  std::optional<KeyCode32> key_for(Display* display, KeySymbol symbol);
  // Whether the key is one of the spare keys.
  bool contains(KeyCode32 key) const;
  // Takes the symbols off every key this object mapped.
  void give_back(Display* display);

 private:
  std::list<KeyCode32> order_;  // least recently used first
  std::map<KeyCode32, KeySymbol> mapped_;
};

}  // namespace quillet::platform::x11
