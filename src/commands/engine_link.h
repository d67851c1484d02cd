// What the running typing engine lends the commands that act in the
// application the user types in (expansions, genius snippets, captures): the
// typed buffer, the values the engine's threads share, the caret locator, the
// suggestion popup's hiding and what a power snippet run reaches.
//
// The application makes one over its engine (RunningEngineLink) and puts it
// in the command context; tests give a fake on a simulated desktop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commands/command_context.h"
#include "core/result.h"
#include "expansion/expansion_workers.h"

namespace quillet::keyboard {
class CaretLocator;
struct SharedValues;
class TypedBuffer;
}  // namespace quillet::keyboard
namespace quillet::power {
struct PowerRunServices;
}

namespace quillet::commands {

class EngineLink {
 public:
  virtual ~EngineLink() = default;

  virtual keyboard::TypedBuffer& typed_buffer() = 0;
  virtual keyboard::SharedValues& shared_values() = 0;
  virtual keyboard::CaretLocator& caret() = 0;
  // Hides the suggestion popup as the engine does: "hide-Flowfill", the
  // popup's visible flag cleared and its window hidden, so that a suggestion
  // run under way does not bring it back.
  virtual void hide_popup() = 0;
  virtual const power::PowerRunServices& power_services() = 0;
  // Where the engine starts its expansions, for a command's worker whose keys
  // go to the window in front (on X11 the user's keys wait while they are on
  // their way); none: the context's workers.
  virtual core::Executor* input_workers() { return nullptr; }
};

// The context's engine link; "Typing engine not running" without one.
core::Result<EngineLink*> engine_link(CommandContext& context);

// What the expansion workers reach, from the context.
expansion::ExpansionServices expansion_services(CommandContext& context);

// The most characters a command erases before it types.
inline constexpr std::size_t kMaxCharsToDelete = 1000;
std::size_t clamp_chars_to_delete(std::uint64_t requested);

// The characters a pick in the popup erases: those of the last word of the
// typed text, or of the whole text when it holds no word.
std::size_t chars_of_typed_word(std::string_view typed);

}  // namespace quillet::commands
