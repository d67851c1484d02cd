/*
 * Turns a typed genius trigger into an open form: a screen position is worked out, the builder
 * window is shown, and the snippet, its parsed template and the position go out in one event. The
 * position comes first because its fallback asks for the foreground window, which showing the
 * builder can change. The snippet and the template are moved into the event, so they are spent
 * after the emission.
 */
#include "genius/genius_trigger.h"

#include <cstdint>
#include <utility>

#include "genius/builder_window.h"
#include "genius/trigger_event.h"

namespace quillet::genius {

platform::Point genius_caret_position(keyboard::CaretLocator& caret,
                                      platform::WindowSystem& windows,
                                      const keyboard::SharedValues& values) {
  if (const auto found = caret.locate_caret()) return *found;
  if (const platform::Point mouse = values.last_mouse_position.load(); mouse != platform::Point{}) {
    return mouse;
  }
  const platform::WindowHandle foreground = windows.foreground_window();
  const auto rect = foreground ? windows.window_rect(foreground) : std::nullopt;
  if (!rect) return {500, 300};
  // The edges are added in 64 bits, since two 32-bit values can overflow. Edges -5 and 2 give -3 /
  // 2 = -1.
  return {static_cast<std::int32_t>((static_cast<std::int64_t>(rect->left) + rect->right) / 2),
          static_cast<std::int32_t>((static_cast<std::int64_t>(rect->top) + rect->bottom) / 2)};
}

void run_genius_trigger(shell::AppHandle& app, platform::WindowSystem& windows,
                        keyboard::CaretLocator& caret, keyboard::SharedValues& values,
                        storage::GeniusSnippet snippet, storage::ParsedTemplate parsed,
                        std::size_t chars_to_delete) {
  const platform::Point position = genius_caret_position(caret, windows, values);
  show_genius_builder(app, windows, values);
  (void)emit_genius_triggered(app, {std::move(snippet), std::move(parsed), position.x, position.y,
                                    static_cast<std::uint64_t>(chars_to_delete)});
}

}  // namespace quillet::genius
