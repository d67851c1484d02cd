// The caret through UI Automation, in two stages that each open a session of
// their own:
// - text patterns: the caret range of the focused element, else its
//   selection, else (for elements that only hold other ones, such as
//   documents and canvases) the same in its descendants, at most 300 of them
//   and 11 levels down;
// - element bounds: the left edge of a focused text-like element of a
//   plausible size, or of a focused element found inside a Java frame (at most
//   31 levels down, with a budget of 500 siblings that shrinks with each
//   sibling's index).
// Each gives the point below the caret's left edge, or none; the diagnostic
// lines are "[Caret] " lines.
#pragma once

#include <optional>

#include "platform/geometry.h"
#include "platform/ui_automation.h"

namespace quillet::keyboard {

std::optional<platform::Point> text_pattern_caret(platform::UiAutomation& automation);
std::optional<platform::Point> element_bounds_caret(platform::UiAutomation& automation);

}  // namespace quillet::keyboard
