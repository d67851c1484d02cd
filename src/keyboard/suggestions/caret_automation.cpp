/*
 * Asks UI Automation about the focused element and turns the answer into a screen point under the
 * place where text is entered. Both public functions open a session, take its focused element and
 * give up if either is missing; element ids are used only with the session that returned them. One
 * function reads text ranges and may walk down into child elements, the other judges the element's
 * own rectangle or searches a Java frame for the focused child. Both walks are depth-first, stop
 * at the first usable hit and are bounded, because the trees belong to other programs and may be
 * huge.
 */
#include "keyboard/suggestions/caret_automation.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/log.h"
#include "keyboard/suggestions/caret_geometry.h"
#include "keyboard/suggestions/caret_java_bridge.h"

namespace quillet::keyboard {

namespace {

using core::LogTag;
using platform::AutomationSession;
using platform::ElementId;
using platform::Point;
using platform::TextRangeAnswer;

// The two depth limits are compared differently: the text pattern walk stops when the depth
// exceeds 10, so it runs at depths 0 to 10, while the Java walk stops on reaching 31, so it runs
// at 0 to 30.
constexpr int kMaxChildDepth = 10;
constexpr int kMaxChildrenVisited = 300;
constexpr int kMaxJavaDepth = 31;
constexpr std::size_t kJavaBudget = 500;

// Elements whose text may sit in a descendant.
constexpr std::array<std::string_view, 8> kComplexClasses = {
    "Canvas",   "Document",         "OneNote",      "Outline",
    "RichEdit", "ContentPresenter", "ScrollViewer", "TextBox"};
constexpr std::array<std::string_view, 3> kJavaFrameClasses = {"Frame", "Window", "Dialog"};

struct RangeRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t width;
  std::int32_t height;

  // The sum saturates because top and height come from another program and may both be near the
  // 32-bit limit.
  Point below_left() const { return {left, saturated_sum(top, height)}; }
};

// The first bounding rectangle of a range, when the query worked and gave one.
std::optional<RangeRect> first_rect(const TextRangeAnswer& answer) {
  // The rectangles arrive as one flat list of doubles, four to a rectangle in the order left, top,
  // width, height, so fewer than four values hold no complete rectangle.
  if (answer.status != TextRangeAnswer::Status::ok || answer.rects.size() < 4) return std::nullopt;
  return RangeRect{saturated_coordinate(answer.rects[0]), saturated_coordinate(answer.rects[1]),
                   saturated_coordinate(answer.rects[2]), saturated_coordinate(answer.rects[3])};
}

bool contains_any(std::string_view text, std::span<const std::string_view> parts) {
  for (std::string_view part : parts) {
    if (text.find(part) != std::string_view::npos) return true;
  }
  return false;
}

void log_caret(const std::string& message) {
  core::log_debug(LogTag::caret, message);
}

// A rectangle that lies off the screen's origin: a caret at (0, 0) is how
// many elements answer when they have none.
bool off_origin(const std::optional<RangeRect>& rect) {
  // One positive coordinate is enough: (0, 40) and (-800, 40) pass, while (0, 0) does not.
  return rect && (rect->left > 0 || rect->top > 0);
}

// Tests each child before its descendants, and those before the next sibling. The visited count is
// passed by reference through the whole recursion, so it limits the elements of the entire walk
// and not of one level.
std::optional<Point> search_text_pattern_children(AutomationSession& session, ElementId element,
                                                  int depth, int& visited) {
  if (depth > kMaxChildDepth || visited >= kMaxChildrenVisited) return std::nullopt;
  std::optional<ElementId> child = session.first_child(element);
  while (child) {
    ++visited;
    const std::string class_name = session.class_name(*child);
    // A caret (TextPattern2), else a selection (TextPattern), off the origin.
    auto found_in = [&](const TextRangeAnswer& answer,
                        std::string_view what) -> std::optional<Point> {
      const std::optional<RangeRect> rect = first_rect(answer);
      if (!off_origin(rect)) return std::nullopt;
      const Point point = rect->below_left();
      log_caret(
          fmt::format("TextPattern: found {} in child element class='{}' at ({}, {}) depth={}",
                      what, class_name, point.x, point.y, depth));
      return point;
    };
    // A caret is preferred to a selection in the same child, and either one to anything found
    // deeper.
    if (auto found = found_in(session.caret_range(*child), "caret")) return found;
    if (auto found = found_in(session.selection(*child), "selection")) return found;
    if (auto found = search_text_pattern_children(session, *child, depth + 1, visited)) {
      return found;
    }
    // The recursion above may have used up the shared count, so it is tested again before another
    // sibling is requested.
    if (visited >= kMaxChildrenVisited) break;
    child = session.next_sibling(*child);
  }
  return std::nullopt;
}

// Looks for a descendant that has the keyboard focus and a plausible size. The budget is passed by
// value, so it limits the siblings on each level separately and is not a total for the walk.
std::optional<Point> search_java_frame_focus(AutomationSession& session, ElementId element,
                                             int depth, std::size_t budget) {
  if (depth >= kMaxJavaDepth || budget == 0) return std::nullopt;
  std::optional<ElementId> child = session.first_child(element);
  for (std::size_t i = 0; child && i < budget; ++i) {
    if (session.has_keyboard_focus(*child)) {
      if (const auto rect = session.bounding_rect(*child)) {
        // Widened to 64 bits before subtracting, since the difference of two 32-bit edges may not
        // fit 32 bits.
        const std::int64_t width = std::int64_t{rect->right} - rect->left;
        const std::int64_t height = std::int64_t{rect->bottom} - rect->top;
        const std::string class_name = session.class_name(*child);
        const std::string name = session.name(*child);
        // A focused element outside these bounds is logged and not returned, but its descendants
        // are still searched below.
        if (width >= 20 && width <= 2000 && height >= 15 && height <= 500) {
          log_caret(fmt::format(
              "UI Automation: found focused element in Java tree (type={}, {}x{}, "
              "class='{}', name='{}')",
              session.control_type(*child).value_or(0), width, height, class_name, name));
          // The point lies 10 pixels right of the left edge, on the bottom edge: left 100 and
          // bottom 240 give (110, 240).
          return Point{saturated_sum(rect->left, 10), rect->bottom};
        }
        log_caret(
            fmt::format("UI Automation: focused element has unsuitable bounds ({}x{}, "
                        "class='{}', name='{}')",
                        width, height, class_name, name));
      }
    }
    // The child at index i passes on budget - i, which is at least 1 because i is below budget:
    // from 500, the third child (i = 2) passes on 498.
    if (auto found = search_java_frame_focus(session, *child, depth + 1, budget - i)) return found;
    // After the last allowed child the loop ends anyway, so the sibling query is skipped.
    if (i + 1 < budget) child = session.next_sibling(*child);
  }
  return std::nullopt;
}

// Lists, panes, data items and custom controls count as text only in Java elements; elsewhere they
// are refused.
bool is_text_like(std::int32_t type, bool java) {
  namespace ct = platform::uia_control;
  switch (type) {
    case ct::combo_box:
    case ct::edit:
    case ct::text:
    case ct::document:
      return true;
    case ct::list_item:
    case ct::custom:
    case ct::data_item:
    case ct::pane:
      return java;
    default:
      return false;
  }
}

}  // namespace

std::optional<Point> text_pattern_caret(platform::UiAutomation& automation) {
  const std::unique_ptr<AutomationSession> session = automation.open_session();
  if (!session) return std::nullopt;
  const std::optional<ElementId> focused = session->focused_element();
  if (!focused) return std::nullopt;
  const std::string class_name = session->class_name(*focused);

  const TextRangeAnswer caret = session->caret_range(*focused);
  // Unsupported and failed are kept apart: a supported pattern that yields no rectangle still lets
  // the selection be tried, but it rules out the search of the children further down.
  if (caret.status != TextRangeAnswer::Status::unsupported) {
    log_caret(fmt::format("TextPattern2: found on element class='{}'", class_name));
    if (caret.status == TextRangeAnswer::Status::failed) {
      log_caret("TextPattern2: GetCaretRange failed");
    } else if (const auto rect = first_rect(caret)) {
      log_caret(fmt::format("TextPattern2: caret at ({}, {}), height={}", rect->left, rect->top,
                            rect->height));
      return rect->below_left();
    } else {
      log_caret("TextPattern2: GetBoundingRectangles returned empty/invalid");
    }
  }
  // Reached when the caret range is unsupported, failed or came without a rectangle. If the
  // element supports selections, this answer is final, even when it is empty.
  const TextRangeAnswer selection = session->selection(*focused);
  if (selection.status != TextRangeAnswer::Status::unsupported) {
    log_caret(fmt::format("TextPattern: found on element class='{}'", class_name));
    const auto rect = first_rect(selection);
    if (!rect) return std::nullopt;
    log_caret(fmt::format("TextPattern: selection at ({}, {}), height={}", rect->left, rect->top,
                          rect->height));
    return rect->below_left();
  }
  // Here the selection is unsupported. An element that supports the caret range is a text element
  // itself, so its children are not searched.
  if (caret.status != TextRangeAnswer::Status::unsupported) return std::nullopt;

  log_caret(fmt::format("TextPattern: no TextPattern/TextPattern2 supported on element class='{}'",
                        class_name));
  // An element without a class name is searched too, since nothing shows it to be a simple one.
  if (!class_name.empty() && !contains_any(class_name, kComplexClasses)) return std::nullopt;
  log_caret(fmt::format("TextPattern: searching children of complex element (class='{}')...",
                        class_name));
  // The focused element was already asked above, so the count covers its descendants only.
  int visited = 0;
  const std::optional<Point> found = search_text_pattern_children(*session, *focused, 0, visited);
  if (!found) {
    log_caret(fmt::format("TextPattern: no child with TextPattern found after checking {} elements",
                          visited));
  }
  return found;
}

std::optional<Point> element_bounds_caret(platform::UiAutomation& automation) {
  const std::unique_ptr<AutomationSession> session = automation.open_session();
  if (!session) return std::nullopt;
  const std::optional<ElementId> focused = session->focused_element();
  if (!focused) return std::nullopt;
  const std::int32_t type = session->control_type(*focused).value_or(0);
  const std::string class_name = session->class_name(*focused);
  const std::string name = session->name(*focused);
  const bool java = is_java_class_name(class_name);

  // A Java frame is only a container, so its own rectangle is never used: "SunAwtFrame" goes to
  // the search, and an empty result there ends this stage.
  if (java && contains_any(class_name, kJavaFrameClasses)) {
    log_caret(fmt::format(
        "UI Automation: detected Java frame '{}', searching for focused element inside...",
        class_name));
    const std::optional<Point> found = search_java_frame_focus(*session, *focused, 0, kJavaBudget);
    if (!found) log_caret("UI Automation: no focused element found inside Java frame");
    return found;
  }
  if (!is_text_like(type, java)) {
    log_caret(
        fmt::format("UI Automation: element not a text control (type={}, class='{}', "
                    "name='{}')",
                    type, class_name, name));
    return std::nullopt;
  }
  const std::optional<platform::Rect> rect = session->bounding_rect(*focused);
  if (!rect) return std::nullopt;
  const std::int64_t width = std::int64_t{rect->right} - rect->left;
  const std::int64_t height = std::int64_t{rect->bottom} - rect->top;
  // Java elements get wider limits, so one of 1500 by 400 is accepted in a Java program and
  // refused elsewhere. A larger element says too little about where in it the text is.
  const std::int64_t max_width = java ? 2000 : 1200;
  const std::int64_t max_height = java ? 500 : 300;
  if (width > max_width || height > max_height) {
    log_caret(fmt::format("Element too large ({}x{}), max={}x{}, class='{}', name='{}'", width,
                          height, max_width, max_height, class_name, name));
    return std::nullopt;
  }
  // This also drops empty and inverted rectangles, whose width or height is zero or negative.
  if (width < 10 || height < 10) return std::nullopt;
  // An element 300 wide and 24 high with left 100 and bottom 524 gives (110, 524).
  const Point point{saturated_sum(rect->left, 10), rect->bottom};
  log_caret(
      fmt::format("UI Automation: using bounds ({}, {}) for element (type={}, java={}, "
                  "class='{}', name='{}')",
                  point.x, point.y, type, java, class_name, name));
  return point;
}

}  // namespace quillet::keyboard
