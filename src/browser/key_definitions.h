// The US keyboard as the DevTools input events describe it: for each key its
// DOM key value, its physical code, its Windows virtual key code and the text
// it types (none for keys that type nothing).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace quillet::browser {

struct KeyDefinition {
  std::string_view key;
  std::string_view code;
  int key_code = 0;
  std::string_view text{};
};

// A key by its DOM key value ("Enter", "Tab", "ArrowDown", "a", "A", "!").
const KeyDefinition* key_named(std::string_view key);
// The key that types a character; line feed and carriage return are Enter.
const KeyDefinition* key_for_char(char32_t c);

// The protocol's modifier bits.
inline constexpr int modifier_control = 2;
inline constexpr int modifier_shift = 8;

// Input.dispatchKeyEvent parameters: a key-down with the key's code and
// Windows key code, and its text for a key that types one unless a modifier
// other than Shift is held (Control+A selects, it types nothing); its key-up.
nlohmann::json key_down_event(const KeyDefinition& key, int modifiers = 0);
nlohmann::json key_up_event(const KeyDefinition& key, int modifiers = 0);

}  // namespace quillet::browser
