/*
 * Carries out a built-in command by comparing its name with a chain of known ones and answering
 * with a JSON text. run_builtin() resolves the window, dialog, address or event arguments, then
 * calls the application handle or a service; window operations continue in run_window_command().
 * The small helpers at the top read arguments and turn a Status or Result into an answer. Window
 * and event commands answer before returning, whereas dialogs and the updater take the answer
 * callback with them. Services that were not supplied are tested before use, since calling an
 * empty std::function throws.
 */
#include "shell/bridge/builtins.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "shell/command_call.h"

namespace quillet::shell::bridge {
namespace {

using core::json::Kind;
using core::json::Value;

// A missing key and a value of another type both give nullopt, so callers cannot tell them apart.
// Nothing is converted: the number 5 is not read as "5".
std::optional<std::string> string_arg(const Value& args, std::string_view key) {
  const Value* value = args.find(key);
  if (!value || value->kind() != Kind::string) return std::nullopt;
  return value->as_string();
}

std::optional<std::int64_t> int_arg(const Value& args, std::string_view key) {
  const Value* value = args.find(key);
  if (!value || value->kind() != Kind::integer) return std::nullopt;
  if (value->is_negative()) return value->as_i64();
  // For numbers of 0 or more the limit keeps the callers' casts to 32 bits exact: 2147483647
  // passes, 2147483648 counts as missing.
  if (value->as_u64() > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(value->as_u64());
}

// A success without a value still needs a JSON text, hence "null". A failure carries the status
// text as a JSON string.
void answer_status(const BuiltinAnswer& answer, const core::Status& status) {
  if (status) {
    answer(true, "null");
  } else {
    answer(false, json_string(status.error().text()));
  }
}

void answer_flag(const BuiltinAnswer& answer, const core::Result<bool>& flag) {
  if (flag) {
    answer(true, *flag ? "true" : "false");
  } else {
    answer(false, json_string(flag.error().text()));
  }
}

void fail(const BuiltinAnswer& answer, std::string_view text) {
  answer(false, json_string(text));
}

// Reads the options leniently: a missing or mistyped one falls back to an empty title, no default
// path or no filters, and never fails the call. The dialog's parent is the calling window,
// whatever the arguments say.
FileDialog file_dialog(const Value& args, std::string_view caller) {
  FileDialog dialog;
  dialog.title = string_arg(args, "title").value_or("");
  dialog.parent = std::string(caller);
  dialog.default_path = string_arg(args, "defaultPath");
  if (const Value* filters = args.find("filters"); filters && filters->kind() == Kind::array) {
    for (const Value& filter : filters->items()) {
      FileFilter entry;
      entry.name = string_arg(filter, "name").value_or("");
      if (const Value* extensions = filter.find("extensions");
          extensions && extensions->kind() == Kind::array) {
        for (const Value& extension : extensions->items()) {
          // An extension that is not a string is skipped, but its filter is kept, even if it ends
          // up with no extensions.
          if (extension.kind() == Kind::string) entry.extensions.push_back(extension.as_string());
        }
      }
      dialog.filters.push_back(std::move(entry));
    }
  }
  return dialog;
}

// Wraps the answer for a file dialog. Having no path is a success with null, so a page must test
// the value and not wait for an error. The callback owns its copy of the answer, because the
// dialog may finish after run_builtin() has returned.
FilePicked answer_path(BuiltinAnswer answer) {
  return [answer = std::move(answer)](std::optional<std::string> path) {
    answer(true, path ? json_string(*path) : "null");
  };
}

// Runs one operation on a window that is already resolved. `op` has lost its "window." prefix, and
// each branch answers exactly once. A new operation needs a branch here as well as an entry in the
// grant's list, or it ends in the last branch or is stopped before it gets here.
void run_window_command(AppWindow& window, std::string_view op, const Value& args,
                        const BuiltinAnswer& answer) {
  if (op == "show") {
    // Showing a window also brings it back from the taskbar: pages cannot
    // restore a minimised window themselves.
    if (core::Result<bool> minimized = window.is_minimized(); minimized && *minimized) {
      (void)window.unminimize();
    }
    answer_status(answer, window.show());
  } else if (op == "hide") {
    answer_status(answer, window.hide());
  } else if (op == "set_focus") {
    answer_status(answer, window.set_focus());
  } else if (op == "minimize") {
    answer_status(answer, window.minimize());
  } else if (op == "center") {
    answer_status(answer, window.center());
  } else if (op == "start_dragging") {
    answer_status(answer, window.start_dragging());
  } else if (op == "is_visible") {
    answer_flag(answer, window.is_visible());
  } else if (op == "is_focused") {
    answer_flag(answer, window.is_focused());
  } else if (op == "is_minimized") {
    answer_flag(answer, window.is_minimized());
  } else if (op == "set_position") {
    const std::optional<std::int64_t> x = int_arg(args, "x");
    const std::optional<std::int64_t> y = int_arg(args, "y");
    // Both coordinates are required; one alone does not move the window along a single axis.
    if (!x || !y) return fail(answer, "invalid args `x` and `y`: two whole numbers expected");
    answer_status(answer, window.set_position(
                              {static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y)}));
  } else if (op == "set_size") {
    const std::optional<std::int64_t> width = int_arg(args, "width");
    const std::optional<std::int64_t> height = int_arg(args, "height");
    // Negative sizes must be stopped before the casts to unsigned: -1 would become 4294967295.
    // Zero is passed on to the window.
    if (!width || !height || *width < 0 || *height < 0) {
      return fail(answer, "invalid args `width` and `height`: two sizes expected");
    }
    answer_status(answer, window.set_size({static_cast<std::uint32_t>(*width),
                                           static_cast<std::uint32_t>(*height)}));
  } else if (op == "outer_position") {
    const core::Result<PhysicalPosition> position = window.outer_position();
    if (!position) return fail(answer, position.error().text());
    answer(true, nlohmann::json{{"x", position->x}, {"y", position->y}}.dump());
  } else if (op == "outer_size" || op == "inner_size") {
    const core::Result<PhysicalSize> size = window.outer_size();
    if (!size) return fail(answer, size.error().text());
    answer(true, nlohmann::json{{"width", size->width}, {"height", size->height}}.dump());
  } else {
    // Granted operations that have no branch above, such as toggle_maximize or title, end here
    // with a failure, so the page still gets an answer.
    fail(answer, "shell:window." + std::string(op) + " is not available in this shell");
  }
}

}  // namespace

bool is_openable_address(std::string_view address) {
  if (std::any_of(address.begin(), address.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; the cast lets UTF-8 text through this test.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
      })) {
    return false;
  }
  std::string lower(address.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (lower.starts_with(scheme)) return address.size() > scheme.size();
  }
  for (const std::string_view scheme : {"mailto:", "tel:"}) {
    if (lower.starts_with(scheme)) return address.size() > scheme.size();
  }
  return false;
}

void run_builtin(AppHandle& app, const BuiltinServices& services, std::string_view caller,
                 std::string_view command, const Value& args, BuiltinAnswer answer) {
  if (command.starts_with("window.")) {
    // Without a string label the command acts on the caller's own window.
    const std::string label = string_arg(args, "label").value_or(std::string(caller));
    const std::shared_ptr<AppWindow> window = app.window(label);
    if (!window) return fail(answer, "Window not found: " + label);
    // 7 is the length of "window.".
    std::string_view op = command.substr(7);
    // The service is asked about the target window, which need not be the caller. Changing `op`
    // here sends the call to the ordinary minimize branch, and its status becomes the answer to
    // the hide.
    if (op == "hide" && services.hide_minimizes && services.hide_minimizes(label)) op = "minimize";
    return run_window_command(*window, op, args, answer);
  }
  if (command == "dialog.open")
    return app.pick_file_to_open(file_dialog(args, caller), answer_path(answer));
  if (command == "dialog.save")
    return app.pick_file_to_save(file_dialog(args, caller), answer_path(answer));
  if (command == "shell.open") {
    const std::optional<std::string> address = string_arg(args, "url");
    // The address is tested before the service is looked up, so a bad one gets the same error
    // whether or not opening is available.
    if (!address || !is_openable_address(*address)) {
      return fail(answer, "Only http, https, mailto and tel addresses can be opened");
    }
    if (!services.open_address) return fail(answer, "Opening addresses is not available");
    return answer_status(answer, services.open_address(*address));
  }
  if (command == "process.restart") {
    if (!services.restart) return fail(answer, "Restarting is not available");
    // Answered first: the restart ends the main loop that carries the answer.
    answer(true, "null");
    return services.restart();
  }
  if (command.starts_with("updater.")) {
    if (!services.updater) return fail(answer, "The updater is not available");
    // The updater gets the full name, such as "updater.check", to tell its operations apart, and
    // takes over the duty to answer.
    return services.updater(command, caller, std::move(answer));
  }
  if (command == "event.emit" || command == "event.emit_to") {
    const std::optional<std::string> event = string_arg(args, "event");
    if (!event) return fail(answer, "invalid args `event`: a text expected");
    const Value* payload = args.find("payload");
    // The payload is written out as JSON text again, keeping its key order; a missing one is sent
    // as null.
    const std::string payload_json =
        payload ? core::json::to_ordered_json(*payload).dump() : std::string("null");
    // A plain emit returns here, so only emit_to goes on to require a target.
    if (command == "event.emit") return answer_status(answer, app.emit(*event, payload_json));
    const std::optional<std::string> target = string_arg(args, "target");
    if (!target) return fail(answer, "invalid args `target`: a text expected");
    return answer_status(answer, app.emit_to(*target, *event, payload_json));
  }
  if (command == "app.name") return answer(true, json_string(services.app_name));
  if (command == "app.version") return answer(true, json_string(services.app_version));
  fail(answer, "shell:" + std::string(command) + " is not available in this shell");
}

}  // namespace quillet::shell::bridge
