/*
 * Decides by fixed lists whether a window's page may run a built-in command or send events.
 * check_grant() looks up the command first and the window second, and may_emit() asks about the
 * window alone. The lists are constants and nothing here keeps state, so the answers depend on the
 * arguments only.
 */
#include "shell/bridge/grant.h"

#include <algorithm>
#include <array>

namespace quillet::shell::bridge {
namespace {

// Labels are compared whole and with case, so "Main" or "popup2" has no grant.
constexpr std::array<std::string_view, 4> kGrantedWindows{"main", "popup", "genius-builder",
                                                          "context-menu"};

// What the grant allows. Restoring a minimised window is not among them:
// showing a window restores it instead.
constexpr std::array<std::string_view, 29> kGranted{
    "window.show",
    "window.hide",
    "window.set_focus",
    "window.minimize",
    "window.center",
    "window.set_position",
    "window.set_size",
    "window.start_dragging",
    "window.toggle_maximize",
    "window.is_visible",
    "window.is_focused",
    "window.is_minimized",
    "window.is_maximized",
    "window.outer_position",
    "window.inner_position",
    "window.outer_size",
    "window.inner_size",
    "window.title",
    "window.scale_factor",
    "event.emit",
    "event.emit_to",
    "dialog.open",
    "dialog.save",
    "shell.open",
    "process.restart",
    "updater.check",
    "updater.download_and_install",
    "app.version",
    "app.name",
};

// Commands of the shell that no page may call.
constexpr std::array<std::string_view, 22> kRefused{
    "window.unminimize",      "window.close",
    "window.destroy",         "window.create",
    "window.maximize",        "window.unmaximize",
    "window.set_title",       "window.set_always_on_top",
    "window.set_decorations", "window.set_focusable",
    "window.set_icon",        "window.set_cursor_icon",
    "dialog.message",         "dialog.ask",
    "dialog.confirm",         "clipboard.read_text",
    "clipboard.write_text",   "process.exit",
    "shell.execute",          "shell.spawn",
    "fs.read_text_file",      "fs.write_text_file",
};

// A linear search for an exact match; there are no wildcards, so every command must be listed by
// its full name.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool has_grant(std::string_view window_label) {
  return contains(kGrantedWindows, window_label);
}

}  // namespace

// For "main", "window.hide" is granted, "window.close" refused and "window.fly" unknown. For a
// window outside the list the first becomes refused and the other two stay the same.
GrantAnswer check_grant(std::string_view window_label, std::string_view command) {
  if (contains(kGranted, command)) {
    return has_grant(window_label) ? GrantAnswer::granted : GrantAnswer::refused;
  }
  // Neither answer lets the command run; this list only decides which error the page gets. A shell
  // command left out of both lists is reported as not found.
  return contains(kRefused, command) ? GrantAnswer::refused : GrantAnswer::unknown;
}

// Covers event messages, which do not pass through check_grant(). The commands event.emit and
// event.emit_to do, and reach the same window list.
bool may_emit(std::string_view window_label) {
  return has_grant(window_label);
}

// For example, "shell:window.close is not allowed for the window main".
std::string refused_text(std::string_view command, std::string_view window_label) {
  std::string text(command);
  text += " is not allowed for the window ";
  text += window_label;
  return text;
}

}  // namespace quillet::shell::bridge
