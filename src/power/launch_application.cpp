/*
 * Starts a program or document through the desktop's shell and holds the caller until the
 * foreground changes. launch_application notes the foreground window, makes the shell call, and
 * either turns the code into an error or hands the noted window to wait_for_focus, which polls.
 * The note must come before the shell call: a fast program would otherwise be taken for the old
 * window, and the wait would run to its timeout.
 */
#include "power/launch_application.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>

#include "core/log.h"
#include "core/unicode.h"

namespace quillet::power {
namespace {

using namespace std::chrono_literals;
using core::LogTag;

constexpr auto focus_timeout = 10s;
constexpr auto focus_poll = 100ms;
constexpr auto settle_after_focus = 200ms;

// Waits until a window other than `before` has the foreground, or the timeout.
void wait_for_focus(platform::WindowSystem& windows, core::Clock& clock,
                    platform::WindowHandle before) {
  const auto start = clock.monotonic_now();
  for (;;) {
    if (clock.monotonic_now() - start >= focus_timeout) {
      core::log_out(LogTag::power_snippet, "Timeout waiting for focus (continuing anyway)");
      return;
    }
    // Sleeping before the first look means that success takes at least 300 ms: one poll and the
    // settling pause.
    clock.sleep(focus_poll);
    const platform::WindowHandle now = windows.foreground_window();
    // An empty handle, as seen while the foreground changes hands, does not count. If `before` was
    // empty, the first real window does.
    if (now && now != before) {
      clock.sleep(settle_after_focus);
      core::log_out(LogTag::power_snippet, "Application gained focus");
      return;
    }
  }
}

}  // namespace

std::string_view launch_failure_reason(std::uintptr_t code) {
  switch (code) {
    case 0:
      return "Out of memory or resources";
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 5:
      return "Access denied";
    case 8:
      return "Out of memory";
    case 11:
      return "Invalid .exe file";
    case 26:
      return "Sharing violation";
    case 27:
      return "Invalid file association";
    case 28:
      return "DDE timeout";
    case 29:
      return "DDE failed";
    case 30:
      return "DDE busy";
    case 31:
      return "No file association";
    case 32:
      return "DLL not found";
    default:
      return "Unknown error";
  }
}

std::string launch_working_folder(std::string_view path) {
  const std::filesystem::path file{std::string(path)};
  // "/opt/tool/run" gives "/opt/tool". A root such as "/" is stopped here, since its parent would
  // be the root itself; a bare "run" passes but has an empty parent.
  if (!file.has_relative_path()) return {};
  return file.parent_path().string();
}

core::Status launch_application(platform::Desktop& desktop, core::Clock& clock,
                                std::string_view path, std::string_view args) {
  const std::string_view trimmed = core::trim_white_space(path);
  if (trimmed.empty()) return core::Error("Application path is empty");
  core::log_out(LogTag::power_snippet,
                fmt::format("Launching application via ShellExecute: {}", trimmed));

  const platform::WindowHandle before = desktop.windows().foreground_window();
  const std::uintptr_t code = desktop.programs().shell_execute(
      trimmed, args, launch_working_folder(trimmed), platform::sw_shownormal);
  // ShellExecute signals success with a value above 32, so 32 itself is still a failure.
  if (code <= 32) {
    std::string message = fmt::format("Failed to launch '{}': {} (code {})", trimmed,
                                      launch_failure_reason(code), code);
    core::log_err(LogTag::power_snippet, message);
    return core::Error(std::move(message));
  }
  core::log_out(LogTag::power_snippet, "ShellExecute succeeded, waiting for focus...");
  wait_for_focus(desktop.windows(), clock, before);
  return {};
}

}  // namespace quillet::power
