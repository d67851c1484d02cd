// UI Automation queries as plain data: a session (COM initialised on the calling
// thread for its lifetime), the focused element, its properties, its text
// patterns' caret and selection rectangles, and the control-view tree walk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace quillet::platform {

// An element of one session; meaningless outside it.
using ElementId = std::uint64_t;

// Published control type ids used by the caret locator.
namespace uia_control {
inline constexpr std::int32_t combo_box = 50003;
inline constexpr std::int32_t edit = 50004;
inline constexpr std::int32_t list_item = 50007;
inline constexpr std::int32_t text = 50020;
inline constexpr std::int32_t custom = 50025;
inline constexpr std::int32_t data_item = 50029;
inline constexpr std::int32_t document = 50030;
inline constexpr std::int32_t pane = 50033;
}  // namespace uia_control

// The answer of a text pattern query on an element.
struct TextRangeAnswer {
  enum class Status { unsupported, failed, ok };
  Status status = Status::unsupported;
  // GetBoundingRectangles: left, top, width, height per rectangle.
  std::vector<double> rects{};
};

class AutomationSession {
 public:
  virtual ~AutomationSession() = default;

  virtual std::optional<ElementId> focused_element() = 0;
  // Properties; empty texts and nothing when unreadable.
  virtual std::string class_name(ElementId element) = 0;
  virtual std::string name(ElementId element) = 0;
  virtual std::optional<std::int32_t> control_type(ElementId element) = 0;
  virtual std::optional<Rect> bounding_rect(ElementId element) = 0;
  virtual bool has_keyboard_focus(ElementId element) = 0;
  // TextPattern2 (id 10024): GetCaretRange and its bounding rectangles.
  virtual TextRangeAnswer caret_range(ElementId element) = 0;
  // TextPattern (id 10014): GetSelection, its first range's bounding rectangles.
  virtual TextRangeAnswer selection(ElementId element) = 0;
  // Control-view tree walker.
  virtual std::optional<ElementId> first_child(ElementId element) = 0;
  virtual std::optional<ElementId> next_sibling(ElementId element) = 0;
};

class UiAutomation {
 public:
  virtual ~UiAutomation() = default;

  // Initialises COM on the calling thread and creates the automation object;
  // nothing when that fails. The session uninitialises COM when it ends.
  virtual std::unique_ptr<AutomationSession> open_session() = 0;
};

}  // namespace quillet::platform
