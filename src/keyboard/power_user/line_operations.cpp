/*
 * Copies or cuts the selection, or the caret's line when nothing is selected. line_job finds the
 * focused control and picks a route: edit messages for an edit control, synthesized keys for other
 * windows or when there is no control. On the edit route the control's text and caret are read,
 * current_line_span works out the range, and em_setsel selects it before the copy or cut message
 * goes out.
 */
#include "keyboard/power_user/line_operations.h"

#include <algorithm>
#include <cstdint>

#include "core/log.h"
#include "core/unicode.h"
#include "keyboard/power_user/line_keys.h"
#include "keyboard/shared/window_queries.h"

namespace quillet::keyboard {
namespace {

enum class LineJob { copy, cut };

bool edit_line_job(const PowerUserServices& services, platform::WindowHandle window, LineJob job) {
  platform::WindowSystem& windows = services.desktop.windows();
  if (job == LineJob::copy) {
    if (edit_has_selection(windows, window)) {
      windows.wm_copy(window);
    } else {
      // Must be read before select_current_line replaces the selection. With nothing selected,
      // start is the caret, and setting both ends to it afterwards puts it back.
      const std::uint32_t caret = windows.em_getsel(window).start;
      select_current_line(windows, window);
      windows.wm_copy(window);
      windows.em_setsel(window, static_cast<std::int32_t>(caret), static_cast<std::int32_t>(caret));
    }
  } else {
    if (!edit_has_selection(windows, window)) select_current_line(windows, window);
    windows.wm_cut(window);
  }
  services.clear_typed_buffer();
  // True means that the messages were sent, not that the clipboard changed.
  return true;
}

bool line_job(const PowerUserServices& services, LineJob job) {
  const SimulatingCount::Scope simulating(services.values.simulating);
  const std::optional<FocusedControl> control = focused_control(services.desktop.windows());
  bool result = false;
  if (control && is_edit_class(control->class_name)) {
    result = edit_line_job(services, control->window, job);
  } else {
    result = job == LineJob::copy ? copy_line_by_keys(services) : cut_line_by_keys(services);
  }
  core::log_debug(core::LogTag::power_user,
                  std::string(job == LineJob::copy ? "Line copy" : "Line cut") +
                      " handler result: " + (result ? "true" : "false"));
  return result;
}

}  // namespace

std::optional<FocusedControl> focused_control(platform::WindowSystem& windows) {
  const platform::WindowHandle foreground = windows.foreground_window();
  if (!foreground) return std::nullopt;
  platform::WindowHandle focus = foreground;
  if (const std::optional<platform::WindowThread> thread = windows.window_thread(foreground)) {
    // The foreground window is a top-level one, while the text is usually edited in a child
    // window, which the thread's focus names.
    if (const auto info = windows.gui_thread_info(thread->thread_id); info && info->focus) {
      focus = info->focus;
    }
  }
  return FocusedControl{focus, window_class_name(windows, focus)};
}

bool is_edit_class(std::string_view class_name) {
  const std::string lower = core::to_lower(class_name);
  // "RICHEDIT50W" matches by its substring, but "edit" must be the whole name, so a class such as
  // "editor" takes the key route.
  return lower == "edit" || lower.find("richedit") != std::string::npos;
}

bool edit_has_selection(platform::WindowSystem& windows, platform::WindowHandle window) {
  const platform::EditSelection selection = windows.em_getsel(window);
  return selection.start != selection.end;
}

// For "ab\ncd\nef" and caret 4, the last feed before the caret is at 2 and the next at 5, giving 3
// to 6, which is "cd\n". A caret at 5, on the feed itself, gives the same span, because that feed
// counts as the end of its line.
LineSpan current_line_span(std::u16string_view text, std::size_t caret) {
  const std::size_t before = std::min(caret, text.size());
  const std::size_t last_feed =
      before == 0 ? std::u16string_view::npos : text.substr(0, before).rfind(u'\n');
  LineSpan span;
  span.start = last_feed == std::u16string_view::npos ? 0 : last_feed + 1;
  const std::size_t next_feed =
      caret < text.size() ? text.find(u'\n', caret) : std::u16string_view::npos;
  span.end = next_feed != std::u16string_view::npos ? next_feed + 1 : std::max(caret, text.size());
  return span;
}

void select_current_line(platform::WindowSystem& windows, platform::WindowHandle window) {
  const std::uint32_t caret = windows.em_getsel(window).start;
  const std::size_t length = windows.wm_gettextlength(window);
  if (length == 0) return;
  // The extra unit leaves room for the terminating null, which WM_GETTEXT counts in its size.
  const std::u16string text = windows.wm_gettext(window, length + 1);
  if (text.empty()) return;
  const LineSpan span = current_line_span(text, caret);
  windows.em_setsel(window, static_cast<std::int32_t>(span.start),
                    static_cast<std::int32_t>(span.end));
}

bool copy_current_line(const PowerUserServices& services) {
  return line_job(services, LineJob::copy);
}

bool cut_current_line(const PowerUserServices& services) {
  return line_job(services, LineJob::cut);
}

}  // namespace quillet::keyboard
