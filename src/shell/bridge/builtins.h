// The shell's built-in commands that pages call through the bridge (windows,
// dialogs, opening addresses, restart, the updater, the application's name and
// version), carried out on the application handle and the services a shell
// backend supplies. The grant is checked before these run.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/json_value.h"
#include "core/result.h"
#include "shell/app_handle.h"

namespace quillet::shell::bridge {

// A built-in command's answer: success or failure with a JSON text. Called
// once, on the main thread or later from another thread.
using BuiltinAnswer = std::function<void(bool ok, std::string json)>;

struct BuiltinServices {
  std::string app_name{};
  std::string app_version{};
  // Opens a web, mail or telephone address with the desktop's handler; the
  // address has passed is_openable_address.
  std::function<core::Status(const std::string& address)> open_address{};
  // Restarts the program.
  std::function<void()> restart{};
  // Whether a page's hide of the window would leave no way back to it: the
  // window is then minimised instead. None: a hide hides.
  std::function<bool(std::string_view window_label)> hide_minimizes{};
  // "updater.check" or "updater.download_and_install" for the window; answers
  // through the callback. None: the updater is not available.
  std::function<void(std::string_view command, std::string_view window_label, BuiltinAnswer)>
      updater{};
};

// Only web, mail and telephone addresses are opened: "http://", "https://",
// "mailto:" and "tel:" (case ignored), without white space or control
// characters.
bool is_openable_address(std::string_view address);

// Runs the granted built-in `command` (without prefix) called by the page of
// the window `caller`.
void run_builtin(AppHandle& app, const BuiltinServices& services, std::string_view caller,
                 std::string_view command, const core::json::Value& args, BuiltinAnswer answer);

}  // namespace quillet::shell::bridge
