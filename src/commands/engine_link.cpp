/*
 * Helpers that turn a command context into what the typing commands work with: the running
 * engine's link, the workers' services and a count of characters to erase.
 */
#include "commands/engine_link.h"

#include <algorithm>
#include <optional>
#include <string>

#include "keyboard/hook/typed_buffer.h"

namespace quillet::commands {

core::Result<EngineLink*> engine_link(CommandContext& context) {
  if (context.engine == nullptr) return core::Error("Typing engine not running");
  return context.engine;
}

expansion::ExpansionServices expansion_services(CommandContext& context) {
  return {context.desktop, context.clock, context.storage, context.app};
}

std::size_t clamp_chars_to_delete(std::uint64_t requested) {
  // The minimum is taken in 64 bits, before the narrowing cast: a request of 5000 gives 1000.
  return static_cast<std::size_t>(std::min<std::uint64_t>(requested, kMaxCharsToDelete));
}

std::size_t chars_of_typed_word(std::string_view typed) {
  const std::optional<std::string> word = keyboard::last_word(typed);
  return keyboard::char_count(word ? std::string_view(*word) : typed);
}

}  // namespace quillet::commands
