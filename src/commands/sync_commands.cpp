/*
 * Lets the page run a sync, read its status, switch it on or off and set its interval. Each
 * handler first goes through engine(), which turns an absent engine into an error reply, and then
 * passes the engine's answer on as JSON or as its error. The two setters share done(), since their
 * success carries no data.
 */
#include <cstdint>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "sync/sync_engine.h"

namespace quillet::commands {
namespace {

// On success the pointer is borrowed from the context and not null, so handlers test the Result
// once and then dereference it.
core::Result<sync::SyncEngine*> engine(CommandContext& context) {
  if (context.sync == nullptr) return core::Error("Sync not initialized");
  return context.sync;
}

CommandReplyJson done(const core::Status& status) {
  if (!status) return status.error();
  return null_reply();
}

}  // namespace

void add_sync_commands(Dispatcher& dispatcher) {
  dispatcher.add("sync_now", command([](CommandContext& context) -> CommandReplyJson {
                   auto sync = engine(context);
                   if (!sync) return sync.error();
                   auto result = (*sync)->sync_now(context.app);
                   if (!result) return result.error();
                   return core::write_value(*result);
                 }));
  dispatcher.add("sync_get_status", command([](CommandContext& context) -> CommandReplyJson {
                   auto sync = engine(context);
                   if (!sync) return sync.error();
                   return core::write_value((*sync)->sync_get_status());
                 }));
  dispatcher.add("sync_set_enabled", command(
                                         [](CommandContext& context, bool enabled) {
                                           auto sync = engine(context);
                                           // The lambda declares no return type, so both returns
                                           // must have the same one; the wrapping makes this error
                                           // match what done() returns.
                                           if (!sync) return CommandReplyJson(sync.error());
                                           return done((*sync)->sync_set_enabled(enabled));
                                         },
                                         Arg<bool>{"enabled"}));
  dispatcher.add("sync_set_interval", command(
                                          [](CommandContext& context, std::uint64_t seconds) {
                                            auto sync = engine(context);
                                            if (!sync) return CommandReplyJson(sync.error());
                                            // No range is tested here: 0 reaches the engine like
                                            // any other number.
                                            return done((*sync)->sync_set_interval(seconds));
                                          },
                                          Arg<std::uint64_t>{"seconds"}));
}

}  // namespace quillet::commands
