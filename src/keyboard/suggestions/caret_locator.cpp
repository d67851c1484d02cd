/*
 * Asks up to four sources in turn for the text caret's screen position and takes the first point
 * that passes the plausibility check. locate_caret drives the order: a source with no answer, or
 * an implausible one, hands over to the next. The Java source comes first, runs only when the
 * foreground window's class is taken for a Java one, and loads the bridge on the way. The check
 * and the GUI thread source read the foreground window afresh, so each point is judged against the
 * window in front at that moment.
 */
#include "keyboard/suggestions/caret_locator.h"

#include <fmt/format.h>

#include <string>

#include "core/log.h"
#include "keyboard/shared/window_queries.h"
#include "keyboard/suggestions/caret_automation.h"
#include "keyboard/suggestions/caret_geometry.h"
#include "keyboard/suggestions/caret_java_bridge.h"

namespace quillet::keyboard {

namespace {

using core::LogTag;
using platform::Point;

void log_caret(const std::string& message) {
  core::log_debug(LogTag::caret, message);
}

}  // namespace

CaretLocator::CaretLocator(platform::Desktop& desktop, core::Clock& clock)
    : windows_(desktop.windows()),
      automation_(desktop.automation()),
      java_bridge_(desktop.java_bridge()),
      clock_(clock) {}

// Take a large window whose rectangle starts at (100, 100) and whose client area starts at (108,
// 131): (110, 110) lies on the frame inside the corner square and fails, (108, 131) fails as the
// client corner, and (112, 140) passes.
bool CaretLocator::is_plausible_caret_position(Point point) {
  const platform::WindowHandle window = windows_.foreground_window();
  const std::optional<platform::Rect> rect =
      window ? windows_.window_rect(window) : std::optional<platform::Rect>();
  // This branch also serves a window whose rectangle cannot be read; both ends of each range count
  // as inside.
  if (!rect) {
    return point.x >= -4999 && point.x <= 9999 && point.y >= -4999 && point.y <= 9999;
  }
  // Widening to 64 bits keeps the margins added to or taken from an edge from overflowing.
  const std::int64_t x = point.x;
  const std::int64_t y = point.y;
  const bool near_window =
      x >= std::int64_t{rect->left} - 50 && x <= std::int64_t{rect->right} + 50 &&
      y >= std::int64_t{rect->top} - 50 && y <= std::int64_t{rect->bottom} + 50;
  const bool near_corner = x >= std::int64_t{rect->left} - 19 &&
                           x <= std::int64_t{rect->left} + 19 &&
                           y >= std::int64_t{rect->top} - 19 && y <= std::int64_t{rect->top} + 19;
  // The corner square counts on the frame only: text starts at the client
  // area's corner in a window that has no title bar.
  const std::optional<Point> client = windows_.client_to_screen(window, Point{0, 0});
  const bool in_client = client && x >= client->x && y >= client->y;
  const bool at_client_corner = client && x == client->x && y == client->y;
  return near_window && !(near_corner && !in_client) && !at_client_corner;
}

void CaretLocator::init_java_access_bridge() {
  // A caller that arrives during the load waits for it, so bridge_ is settled before anyone reads
  // it. A null result spends the flag as well.
  std::call_once(bridge_loaded_, [this] { bridge_ = load_java_bridge(java_bridge_, clock_); });
}

std::optional<Point> CaretLocator::from_java_bridge(platform::WindowHandle window) {
  log_caret("Detected Java window, trying JAB...");
  core::log_debug(LogTag::jab,
                  fmt::format("Attempting to get caret position for hwnd {}", window.as_signed()));
  init_java_access_bridge();
  if (!bridge_) {
    core::log_debug(LogTag::jab, "JAB not initialized");
    return std::nullopt;
  }
  return java_bridge_caret(*bridge_, window);
}

std::optional<Point> CaretLocator::from_gui_thread() {
  const platform::WindowHandle window = windows_.foreground_window();
  if (!window) return std::nullopt;
  const std::optional<platform::WindowThread> thread = windows_.window_thread(window);
  if (!thread) return std::nullopt;
  const std::optional<platform::GuiThreadInfo> info = windows_.gui_thread_info(thread->thread_id);
  // An all-zero caret rectangle is taken to mean that the thread has no caret.
  if (!info || info->caret_rect == platform::Rect{} || !info->caret_window) return std::nullopt;
  // The rectangle is relative to the window that owns the caret, which may be a child of the
  // foreground window, so the conversion starts from that window.
  return windows_.client_to_screen(info->caret_window,
                                   Point{info->caret_rect.left, info->caret_rect.bottom});
}

std::optional<Point> CaretLocator::locate_caret() {
  // Takes a source's point when it is plausible; logs either way.
  auto accept = [this](const std::optional<Point>& point, std::string_view found,
                       std::string_view invalid) {
    if (!point) return false;
    if (is_plausible_caret_position(*point)) {
      log_caret(fmt::format("{}: {}", found, point_text(*point)));
      return true;
    }
    log_caret(fmt::format("{}: {}", invalid, point_text(*point)));
    return false;
  };

  if (const platform::WindowHandle window = windows_.foreground_window()) {
    const std::string class_name = window_class_name(windows_, window);
    if (is_java_window_class(class_name)) {
      core::log_debug(LogTag::jab,
                      fmt::format("Detected potential Java window class: '{}'", class_name));
      // A miss here is not final: control falls through to the general sources below.
      if (const auto point = from_java_bridge(window);
          accept(point, "Found via Java Access Bridge", "JAB returned invalid position")) {
        return point;
      }
    }
  }
  if (const auto point = from_gui_thread();
      accept(point, "Found via GetGUIThreadInfo", "GetGUIThreadInfo returned invalid position")) {
    return point;
  }
  if (const auto point = text_pattern_caret(automation_);
      accept(point, "Found via TextPattern2 GetCaretRange",
             "TextPattern2 returned invalid position")) {
    return point;
  }
  if (const auto point = element_bounds_caret(automation_);
      accept(point, "Found via UI Automation", "UI Automation returned invalid position")) {
    return point;
  }
  log_caret("No valid caret found, will use fallback");
  return std::nullopt;
}

}  // namespace quillet::keyboard
