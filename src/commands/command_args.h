// Reading a command's arguments and writing its reply, for the command bodies.
//
// `command(body, Arg<T>{"key"}..., OptionalArg<T>{"key"}...)` makes a
// CommandBody that reads the arguments in the order given, stops at the first
// that cannot be read (the body does not run), and otherwise calls
// `body(context, values...)`, which returns `core::Result<nlohmann::ordered_json>`
// (the reply; `null_reply()` for none) or the body's error text.
//
// An argument is the payload's member with the key (a key given twice counts
// with its last value); keys that no argument names are ignored. Its errors:
//   invalid args `<key>` for command `<command>`: <cause>
// where the cause is "command <command> missing required key <key>" for an
// absent key, "command <command> expected a value for key <key> but the IPC
// call used a bytes payload" for a raw payload, or the JSON reader's own
// message for a value of the wrong type or shape. An OptionalArg that is
// absent or null reads as none.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "commands/dispatcher.h"
#include "core/json_codec.h"
#include "core/json_value.h"
#include "core/json_write.h"
#include "core/result.h"

namespace quillet::commands {

template <class T>
struct Arg {
  std::string_view key;
};

template <class T>
struct OptionalArg {
  std::string_view key;
};

using CommandReplyJson = core::Result<nlohmann::ordered_json>;

inline CommandReplyJson null_reply() {
  return nlohmann::ordered_json(nullptr);
}

namespace detail {

core::Error argument_error(const CommandInput& input, std::string_view key, std::string_view cause);
// The value of the argument's key; null when the key is absent; the argument
// error for a raw payload.
core::Result<const core::json::Value*> argument_value(const CommandInput& input,
                                                      std::string_view key);
// The reply as the call's JSON text.
core::Result<std::string> reply_text(CommandReplyJson reply);

template <class T>
core::Result<T> read(const CommandInput& input, const Arg<T>& arg) {
  core::Result<const core::json::Value*> value = argument_value(input, arg.key);
  if (!value) return value.error();
  if (*value == nullptr) {
    return argument_error(
        input, arg.key,
        "command " + std::string(input.command) + " missing required key " + std::string(arg.key));
  }
  core::Result<T> parsed = core::read_value<T>(**value);
  if (!parsed) return argument_error(input, arg.key, parsed.error().text());
  return parsed;
}

template <class T>
core::Result<std::optional<T>> read(const CommandInput& input, const OptionalArg<T>& arg) {
  core::Result<const core::json::Value*> value = argument_value(input, arg.key);
  if (!value) return value.error();
  if (*value == nullptr || (*value)->is_null()) return std::optional<T>();
  core::Result<T> parsed = core::read_value<T>(**value);
  if (!parsed) return argument_error(input, arg.key, parsed.error().text());
  return std::optional<T>(std::move(parsed).value());
}

template <class A>
struct ValueOf;
template <class T>
struct ValueOf<Arg<T>> {
  using type = T;
};
template <class T>
struct ValueOf<OptionalArg<T>> {
  using type = std::optional<T>;
};

// Reads the argument unless an earlier one failed.
template <class A>
std::optional<typename ValueOf<A>::type> read_after(const CommandInput& input, const A& arg,
                                                    std::optional<core::Error>& failed) {
  if (failed) return std::nullopt;
  auto value = read(input, arg);
  if (!value) {
    failed = value.error();
    return std::nullopt;
  }
  return std::move(value).value();
}

}  // namespace detail

template <class Body, class... A>
CommandBody command(Body body, A... args) {
  return [body = std::move(body), args...](CommandContext& context,
                                           const CommandInput& input) -> core::Result<std::string> {
    (void)input;  // unused by commands without arguments
    std::optional<core::Error> failed;
    // A braced list reads the arguments from left to right.
    std::tuple<std::optional<typename detail::ValueOf<A>::type>...> values{
        detail::read_after(input, args, failed)...};
    if (failed) return *failed;
    return detail::reply_text(std::apply(
        [&](auto&... value) -> CommandReplyJson { return body(context, std::move(*value)...); },
        values));
  };
}

}  // namespace quillet::commands
