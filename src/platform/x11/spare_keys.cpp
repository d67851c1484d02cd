#include "platform/x11/spare_keys.h"

#include <algorithm>

namespace quillet::platform::x11 {
namespace {

// Symbols per key written: two equal ones, so that the key has one level.
constexpr int symbols_per_key = 2;

KeySymbol first_symbol(Display* display, KeyCode32 key) {
  int per_key = 0;
  KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(key), 1, &per_key);
  const KeySymbol out = symbols && per_key > 0 ? static_cast<KeySymbol>(symbols[0]) : 0;
  if (symbols) XFree(symbols);
  return out;
}

}  // namespace

void SpareKeys::reset(Display* display, const std::vector<KeyCode32>& free_keys) {
  std::map<KeyCode32, KeySymbol> kept;
  for (const auto& [key, symbol] : mapped_) {
    if (first_symbol(display, key) == symbol) kept.emplace(key, symbol);
  }
  mapped_ = std::move(kept);
  order_.clear();
  for (KeyCode32 key : free_keys) order_.push_back(key);
  for (const auto& [key, symbol] : mapped_) {
    if (std::find(order_.begin(), order_.end(), key) == order_.end()) order_.push_back(key);
  }
}

std::optional<KeyCode32> SpareKeys::key_for(Display* display, KeySymbol symbol) {
  for (auto it = order_.begin(); it != order_.end(); ++it) {
    const auto mapped = mapped_.find(*it);
    if (mapped != mapped_.end() && mapped->second == symbol) {
      order_.splice(order_.end(), order_, it);
      return mapped->first;
    }
  }
  if (order_.empty()) return std::nullopt;
  const KeyCode32 key = order_.front();
  order_.splice(order_.end(), order_, order_.begin());
  KeySym symbols[symbols_per_key] = {symbol, symbol};
  XChangeKeyboardMapping(display, static_cast<int>(key), symbols_per_key, symbols, 1);
  mapped_[key] = symbol;
  return key;
}

bool SpareKeys::contains(KeyCode32 key) const {
  return std::find(order_.begin(), order_.end(), key) != order_.end();
}

void SpareKeys::give_back(Display* display) {
  for (const auto& [key, symbol] : mapped_) {
    KeySym none[symbols_per_key] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display, static_cast<int>(key), symbols_per_key, none, 1);
  }
  mapped_.clear();
}

}  // namespace quillet::platform::x11
