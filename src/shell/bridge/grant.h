// Which of the shell's built-in commands a window's page may call. One grant
// covers the windows "main", "popup", "genius-builder" and "context-menu";
// every other window (the caps-lock indicator) has none. The program's own
// commands are not part of the grant: every page may call them.
#pragma once

#include <string>
#include <string_view>

namespace quillet::shell::bridge {

// Built-in commands go by a name with this prefix, e.g. "shell:window.hide".
inline constexpr std::string_view kBuiltinPrefix = "shell:";

enum class GrantAnswer {
  granted,
  // A command of the shell that the window may not call.
  refused,
  // No command of the shell has this name.
  unknown,
};

// `command` without the prefix, e.g. "window.hide".
GrantAnswer check_grant(std::string_view window_label, std::string_view command);
// Whether the window's page may send events (to every window or to one).
bool may_emit(std::string_view window_label);
// The error text of a refused built-in command (prefix included in `command`).
std::string refused_text(std::string_view command, std::string_view window_label);

}  // namespace quillet::shell::bridge
