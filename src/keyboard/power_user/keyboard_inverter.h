// The keyboard inverter's key maps: while the trigger key is held, each key of
// the main block stands for its mirror image across the middle of the
// keyboard (Q for P, 1 for 0, A for the key right of L). The user's custom map
// goes first: its keys are key texts ("Q", "1", "Ñ", "/"), its values name a
// target key ("Z", "semicolon", "dot", ...), case ignored; a value that names
// no key leaves the built-in map to answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keys.h"
#include "storage/settings.h"

namespace quillet::keyboard {

using KeyMap = std::map<platform::VirtualKey, platform::VirtualKey>;

// A new mirror map, every pair entered in both directions.
KeyMap build_mirror_key_map();

// The built-in map of a layout name ("QWERTZ", "GERMAN", "DE", "AZERTY",
// "FRENCH", "FR", anything else QWERTY; case ignored). Built once per layout
// and kept; all layouts hold the same pairs.
const KeyMap& built_in_key_map(std::string_view layout);

// The key text of a pressed key (the key of a custom-map entry); none for keys
// that have none.
std::optional<std::string> inverter_key_text(platform::VirtualKey key);

// The key a custom-map value names; none when it names no key.
std::optional<platform::VirtualKey> inverter_target_key(std::string_view value);

// The key the pressed key stands for: the custom map's target when it names
// one, else the mirror of the layout's map, else the key itself.
platform::VirtualKey inverter_target(platform::VirtualKey key, std::string_view layout,
                                     const std::map<std::string, std::string>& custom_map);

}  // namespace quillet::keyboard
