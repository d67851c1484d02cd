/*
 * Starts the Java Access Bridge and asks it where the focused component of a Java window has its
 * caret. Loading comes first and yields a library only when each needed entry point was found, so
 * the caret query can call them without looking anything up. The query goes from window to focused
 * context to component details, then prefers the caret rectangle to the component's bounds. The
 * context it holds is released once, at the end.
 */
#include "keyboard/suggestions/caret_java_bridge.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <string>

#include "core/log.h"
#include "keyboard/suggestions/caret_geometry.h"
#include "platform/utf16.h"

namespace quillet::keyboard {

namespace {

using core::LogTag;

constexpr std::array<std::string_view, 5> kEntryPoints = {
    "isJavaWindow", "getAccessibleContextWithFocus", "getAccessibleContextInfo", "getCaretLocation",
    "releaseJavaObject"};

std::string error_text(const platform::SystemError& error) {
  return fmt::format("{} (os error {})", error.message, error.code);
}

// The role as UTF-8, without the zeros that fill the rest of its field.
std::string role_text(std::u16string_view role) {
  while (!role.empty() && role.back() == u'\0') role.remove_suffix(1);
  return platform::utf16_to_utf8(role);
}

}  // namespace

bool is_java_class_name(std::string_view class_name) {
  return class_name.find("javax.") != std::string_view::npos ||
         class_name.find("sun.") != std::string_view::npos ||
         class_name.find("java.") != std::string_view::npos || class_name.starts_with("SunAwt");
}

// Narrower than the test above: a name holding only "sun." or "java.util" passes that one but not
// this one.
bool is_java_window_class(std::string_view class_name) {
  return class_name.starts_with("SunAwt") ||
         class_name.find("javax.swing") != std::string_view::npos ||
         class_name.find("java.awt") != std::string_view::npos;
}

std::shared_ptr<platform::JavaBridgeLibrary> load_java_bridge(platform::JavaAccessBridge& bridge,
                                                              core::Clock& clock) {
  core::log_debug(LogTag::jab, "Initializing Java Access Bridge...");
  auto loaded = bridge.load();
  if (!loaded) {
    core::log_debug(LogTag::jab,
                    "Failed to load WindowsAccessBridge-64.dll: " + error_text(loaded.error()));
    return nullptr;
  }
  std::shared_ptr<platform::JavaBridgeLibrary> library = std::move(loaded).value();
  // Windows_run is looked up on its own because it has to be called, and given time, before the
  // other entry points are of use.
  if (platform::SysStatus found = library->find("Windows_run"); !found) {
    core::log_debug(LogTag::jab, "Failed to get Windows_run: " + error_text(found.error()));
    return nullptr;
  }
  library->windows_run();
  clock.sleep(std::chrono::milliseconds(100));
  core::log_debug(LogTag::jab, "Windows_run completed");
  // Checking all entry points here makes a partly usable library fail at load time instead of in
  // the middle of a caret query.
  for (std::string_view entry_point : kEntryPoints) {
    if (platform::SysStatus found = library->find(entry_point); !found) {
      core::log_debug(LogTag::jab,
                      fmt::format("Failed to get {}: {}", entry_point, error_text(found.error())));
      return nullptr;
    }
  }
  core::log_debug(LogTag::jab, "Java Access Bridge initialized successfully");
  return library;
}

std::optional<platform::Point> java_bridge_caret(platform::JavaBridgeLibrary& bridge,
                                                 platform::WindowHandle window) {
  const bool is_java = bridge.is_java_window(window);
  core::log_debug(LogTag::jab, fmt::format("isJavaWindow({}) = {}", window.as_signed(), is_java));
  if (!is_java) {
    core::log_debug(LogTag::jab, "JAB does not recognize this window (possibly 32-bit Java app)");
    return std::nullopt;
  }
  const platform::JavaContext focus = bridge.context_with_focus(window);
  core::log_debug(LogTag::jab,
                  fmt::format("getAccessibleContextWithFocus: result={}, vmid={}, ac={}",
                              focus.result, focus.vm_id, focus.context));
  // A context is held from here on, so the code below has no early return and always comes to the
  // release at the end.
  if (!focus.result || focus.context == 0) {
    core::log_debug(LogTag::jab, "getAccessibleContextWithFocus failed - no focused element found");
    return std::nullopt;
  }
  const std::optional<platform::JavaContextInfo> info =
      bridge.context_info(focus.vm_id, focus.context);
  std::optional<platform::Point> point;
  if (info) {
    core::log_debug(LogTag::jab,
                    fmt::format("Focused element: role='{}', bounds=({},{},{}x{}), hasText={}",
                                role_text(info->role), info->x, info->y, info->width, info->height,
                                info->accessible_text));
    std::optional<platform::JavaTextRect> caret;
    // Only a component that reports accessible text is asked for a caret; the others go straight
    // to their bounds.
    if (info->accessible_text) caret = bridge.caret_location(focus.vm_id, focus.context, -1);
    // A zero in either coordinate counts as no caret, so (0, 300) falls back to the bounds. With
    // neither a caret nor plausible bounds the point stays empty.
    if (caret && caret->x != 0 && caret->y != 0) {
      core::log_debug(LogTag::jab, fmt::format("Caret location: ({}, {})", caret->x, caret->y));
      // The caret's bottom edge: y 200 with height 16 gives 216.
      point = platform::Point{caret->x, saturated_sum(caret->y, caret->height)};
    } else if (info->width >= 1 && info->width <= 1999 && info->height >= 1 &&
               info->height <= 499) {
      // Bounds at (50, 80) with height 30 give (60, 110), 10 pixels in from the left edge and
      // level with the bottom.
      point = platform::Point{saturated_sum(info->x, 10), saturated_sum(info->y, info->height)};
      core::log_debug(LogTag::jab,
                      fmt::format("Using component bounds: ({}, {})", point->x, point->y));
    }
  }
  // Runs whether or not the details could be read, because the context was obtained before they
  // were requested.
  bridge.release_java_object(focus.vm_id, focus.context);
  return point;
}

}  // namespace quillet::keyboard
