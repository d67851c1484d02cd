/*
 * Registers the command that looks for a newer program version and answers its text, or null when
 * there is none. Both public overloads share add_check_command and app_version(); they differ in
 * whether the caller fixes the address and proxy or each call works them out.
 */
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "auth/cloud_settings.h"
#include "commands/app_version.h"
#include "commands/command_args.h"
#include "commands/command_families.h"
#include "commands/update_check.h"
#include "storage/proxy_config.h"

namespace quillet::commands {

namespace {

// check_update_with_proxy against the address and proxy that `check` is given.
using CheckRunner = std::function<core::Result<std::optional<std::string>>(CommandContext&)>;

void add_check_command(Dispatcher& dispatcher, CheckRunner run) {
  dispatcher.add("check_update_with_proxy",
                 command([run = std::move(run)](CommandContext& context) -> CommandReplyJson {
                   auto newer = run(context);
                   // Two layers are unwrapped here: the result carries a failure, while an empty
                   // optional inside it is a successful "nothing newer".
                   if (!newer) return newer.error();
                   if (!*newer) return null_reply();
                   return nlohmann::ordered_json(**newer);
                 }));
}

}  // namespace

void add_update_commands(Dispatcher& dispatcher, UpdateCheckSource source) {
  add_check_command(dispatcher, [source = std::move(source)](CommandContext&) {
    return check_update_with_proxy(source, app_version());
  });
}

void add_update_commands(Dispatcher& dispatcher) {
  add_check_command(dispatcher, [](CommandContext& context) {
    // Built per call, so each check uses the current settings. The lambda borrows context and must
    // not be kept beyond this call.
    const UpdateCheckSource source{update_manifest_url(account::build_cloud_settings().base_url),
                                   [&context] { return context.proxy.enabled_proxy_url(); }};
    return check_update_with_proxy(source, app_version());
  });
}

}  // namespace quillet::commands
