/*
 * Keeps a queue of key codes, the front one the next to be remapped, beside a map of the symbols
 * lent on them, and writes each loan into the display's keyboard map. reset() fills the queue and
 * has to come first, as key_for() finds nothing in an empty one. key_for() moves the key it
 * returns to the back. give_back() strips the symbols but leaves the queue, so the same keys can
 * be lent again.
 */
#include "platform/x11/spare_keys.h"

#include <X11/XKBlib.h>

#include <algorithm>
#include <thread>

namespace quillet::platform::x11 {
namespace {

// Gives the key `symbol` on both levels of the type that consumes Shift and Caps
// Lock (so neither changes it), or no symbol at all; written through XKB, as the
// core request would pick a type of its own.
bool map_key(Display* display, KeyCode32 key, std::optional<KeySymbol> symbol) {
  XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbExplicitComponentsMask,
                             XkbUseCoreKbd);
  if (!xkb) return false;
  XkbMapChangesRec changes{};
  int types[XkbNumKbdGroups] = {XkbAlphabeticIndex};
  const int groups = symbol ? 1 : 0;
  // Zero groups strip the key of its symbols, one group gives it the two-level alphabetic type.
  bool done = XkbChangeTypesOfKey(xkb, static_cast<int>(key), groups, XkbGroup1Mask, types,
                                  &changes) == Success;
  if (done && symbol) {
    KeySym* symbols = XkbResizeKeySyms(xkb, static_cast<int>(key), 2);
    done = symbols != nullptr;
    if (done) symbols[0] = symbols[1] = *symbol;
  }
  if (done) {
    if (symbol) {
      // The explicit mark keeps the server from picking another type for this key when it
      // recomputes types from the symbols.
      xkb->server->c_explicit[key] |= XkbExplicitKeyType1Mask;
    } else {
      xkb->server->c_explicit[key] &= ~XkbExplicitKeyType1Mask;
    }
    // Added to what the type change has already recorded in `changes`; the ranges cover this one
    // key.
    changes.changed |= XkbKeySymsMask | XkbExplicitComponentsMask;
    changes.first_key_sym = static_cast<KeyCode>(key);
    changes.num_key_syms = 1;
    changes.first_key_explicit = static_cast<KeyCode>(key);
    changes.num_key_explicit = 1;
    done = XkbChangeMap(display, xkb, &changes);
  }
  XkbFreeKeyboard(xkb, 0, True);
  return done;
}

KeySymbol first_symbol(Display* display, KeyCode32 key) {
  return static_cast<KeySymbol>(XkbKeycodeToKeysym(display, static_cast<KeyCode>(key), 0, 0));
}

}  // namespace

void SpareKeys::reset(Display* display, const std::vector<KeyCode32>& free_keys) {
  std::map<KeyCode32, Lent> kept;
  for (const auto& [key, lent] : lent_) {
    // A loan that survives keeps its time of use, so the reuse delay still holds across a new
    // keymap.
    if (first_symbol(display, key) == lent.symbol) kept.emplace(key, lent);
  }
  lent_ = std::move(kept);
  order_.clear();
  for (KeyCode32 key : free_keys) order_.push_back(key);
  // A lent key has a symbol and so may be absent from the free list: free keys 8 and 93 with 200
  // still lent give the order 8, 93, 200.
  for (const auto& [key, lent] : lent_) {
    if (std::find(order_.begin(), order_.end(), key) == order_.end()) order_.push_back(key);
  }
}

std::optional<KeyCode32> SpareKeys::key_for(Display* display, KeySymbol symbol,
                                            const std::function<bool()>& catch_up) {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = order_.begin(); it != order_.end(); ++it) {
    const auto lent = lent_.find(*it);
    if (lent != lent_.end() && lent->second.symbol == symbol) {
      lent->second.used = now;
      order_.splice(order_.end(), order_, it);
      return lent->first;
    }
  }
  if (order_.empty()) return std::nullopt;
  const KeyCode32 key = order_.front();
  if (const auto lent = lent_.find(key); lent != lent_.end()) {
    const auto used = lent->second.used;
    // A key used at 100 ms and wanted again at 300 ms waits until 600 ms, unless a catch-up was
    // asked for after its use.
    if (used > caught_up_ && std::chrono::steady_clock::now() < used + reuse_delay) {
      // Taken before the call, as the catch-up vouches only for keys sent before it was asked for.
      const auto asked = std::chrono::steady_clock::now();
      if (catch_up()) {
        caught_up_ = asked;
      } else {
        std::this_thread::sleep_until(used + reuse_delay);
      }
    }
  }
  if (!map_key(display, key, symbol)) return std::nullopt;
  // Reached only once the mapping has succeeded; a failure leaves both the queue and the loan as
  // they were.
  order_.splice(order_.end(), order_, order_.begin());
  lent_[key] = Lent{symbol, std::chrono::steady_clock::now()};
  return key;
}

bool SpareKeys::contains(KeyCode32 key) const {
  return std::find(order_.begin(), order_.end(), key) != order_.end();
}

bool SpareKeys::lends(KeySymbol symbol) const {
  return std::any_of(order_.begin(), order_.end(), [&](KeyCode32 key) {
    const auto lent = lent_.find(key);
    return lent != lent_.end() && lent->second.symbol == symbol;
  });
}

void SpareKeys::give_back(Display* display) {
  for (const auto& [key, lent] : lent_) map_key(display, key, std::nullopt);
  lent_.clear();
}

}  // namespace quillet::platform::x11
