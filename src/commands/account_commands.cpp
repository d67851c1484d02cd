/*
 * Registers the account commands and turns their results into JSON replies. The handlers draw on
 * two sources: the context's account object, which may be null and carries out login, logout,
 * verification and session calls, and the held login state, which is copied out for the init and
 * status replies. Without an account object, init and logout answer null and verification answers
 * false, whereas login and the session commands fail with "Not logged in". The status command
 * needs only the held login and the clock.
 */
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "auth/account.h"
#include "bookkeeping/login_state.h"
#include "commands/command_args.h"
#include "commands/command_families.h"
#include "core/clock.h"
#include "core/rfc3339.h"

namespace quillet::commands {
namespace {

// 86,400 seconds are 24 hours, the age at which the last verification starts to count as offline.
constexpr std::chrono::seconds kOfflineAfter{86'400};

// Turns a null account into an error, so that each handler can either pass it on or answer with a
// default of its own.
core::Result<account::Account*> cloud_account(CommandContext& context) {
  if (context.account == nullptr) return core::Error("Not logged in");
  return context.account;
}

// For calls that yield no value: success becomes a null reply.
CommandReplyJson done(const core::Status& status) {
  if (!status) return status.error();
  return null_reply();
}

// Holds copies, so the values stay usable after update_auth_state has returned.
struct HeldLogin {
  std::string user_id;
  std::string email;
  std::string device_fingerprint;
  std::string last_verified;
};

// Uses the update call as a reader: the callback copies four fields and leaves the state as it
// was. Only the presence of a result is tested, and its absence reads as no login.
std::optional<HeldLogin> held_login(auth::LoginState& login) {
  HeldLogin held;
  const std::optional<core::Status> found = login.update_auth_state([&](auth::AuthState& state) {
    held = HeldLogin{state.user_id, state.email, state.device_fingerprint, state.last_verified};
    return core::Status();
  });
  if (!found) return std::nullopt;
  return held;
}

// The login as the pages get it. The session token stays on this side: the
// pages reach the service only through the commands.
nlohmann::ordered_json login_reply(const std::optional<HeldLogin>& held) {
  if (!held) return nullptr;
  nlohmann::ordered_json reply;
  reply["user_id"] = held->user_id;
  reply["email"] = held->email;
  reply["device_fingerprint"] = held->device_fingerprint;
  reply["lastVerified"] = held->last_verified;
  return reply;
}

// Without a login, email and lastVerified are written as null and not left out, so the reply has
// the same four keys either way.
nlohmann::ordered_json auth_status(CommandContext& context) {
  const std::optional<HeldLogin> held = held_login(context.login);
  nlohmann::ordered_json status;
  status["authenticated"] = held.has_value();
  status["email"] = held ? nlohmann::ordered_json(held->email) : nlohmann::ordered_json(nullptr);
  bool offline = false;
  if (held) {
    // A time that cannot be parsed counts as offline. The age is rounded down to whole seconds:
    // 86,399.9 becomes 86,399 and is still online, while exactly 24 hours gives 86,400 and is
    // offline.
    auto verified = core::parse_rfc3339(held->last_verified);
    offline = !verified || std::chrono::floor<std::chrono::seconds>(context.clock.utc_now() -
                                                                    *verified) >= kOfflineAfter;
  }
  status["offlineMode"] = offline;
  status["lastVerified"] =
      held ? nlohmann::ordered_json(held->last_verified) : nlohmann::ordered_json(nullptr);
  return status;
}

}  // namespace

void add_account_commands(Dispatcher& dispatcher) {
  dispatcher.add("auth_init", command([](CommandContext& context) -> CommandReplyJson {
                   auto account = cloud_account(context);
                   if (!account) return null_reply();
                   if (core::Status s = (*account)->auth_init(); !s) return s.error();
                   // Read after auth_init has succeeded, so the reply shows the state as that call
                   // left it.
                   return login_reply(held_login(context.login));
                 }));
  dispatcher.add("auth_check", command([](CommandContext& context) -> CommandReplyJson {
                   return auth_status(context);
                 }));
  dispatcher.add(
      "auth_login",
      command(
          [](CommandContext& context, std::string email, std::string password,
             std::optional<bool> force) -> CommandReplyJson {
            // The secret is taken before the fill, since afterwards the text is nothing but zero
            // bytes. Both steps come before the account check, so they run on the failing path
            // too.
            const crypto::SecretBytes secret = crypto::SecretBytes::from_text(password);
            std::fill(password.begin(), password.end(), '\0');
            auto account = cloud_account(context);
            if (!account) return account.error();
            auto result = (*account)->auth_login(email, secret, force);
            if (!result) return result.error();
            return core::write_value(*result);
          },
          Arg<std::string>{"email"}, Arg<std::string>{"password"}, OptionalArg<bool>{"force"}));
  dispatcher.add("auth_logout",
                 command(
                     [](CommandContext& context, std::optional<bool> force) -> CommandReplyJson {
                       auto account = cloud_account(context);
                       if (!account) return null_reply();
                       // A missing force means false here, whereas auth_login hands the optional
                       // on as it came.
                       return done((*account)->auth_logout(force.value_or(false)));
                     },
                     OptionalArg<bool>{"force"}));
  dispatcher.add("auth_verify", command([](CommandContext& context) -> CommandReplyJson {
                   auto account = cloud_account(context);
                   // Having no account is an answer here, not a failure; an error from auth_verify
                   // itself is still passed on.
                   if (!account) return nlohmann::ordered_json(false);
                   auto valid = (*account)->auth_verify();
                   if (!valid) return valid.error();
                   return nlohmann::ordered_json(*valid);
                 }));
  dispatcher.add("auth_list_sessions", command([](CommandContext& context) -> CommandReplyJson {
                   auto account = cloud_account(context);
                   if (!account) return account.error();
                   auto sessions = (*account)->auth_list_sessions();
                   if (!sessions) return sessions.error();
                   return core::write_value(*sessions);
                 }));
  dispatcher.add("auth_clear_other_sessions",
                 command([](CommandContext& context) -> CommandReplyJson {
                   auto account = cloud_account(context);
                   if (!account) return account.error();
                   return done((*account)->auth_clear_other_sessions());
                 }));
}

}  // namespace quillet::commands
