// get_proxy_config and set_proxy_config: the proxy settings of the network
// clients, kept in proxy.json with the password sealed (see
// storage/proxy_config.h) and in the process-wide copy.
#include "commands/command_args.h"
#include "commands/command_families.h"
#include "core/record.h"
#include "storage/proxy_config.h"

namespace quillet::commands {

void add_proxy_commands(Dispatcher& dispatcher) {
  dispatcher.add("get_proxy_config", command([](CommandContext& context) -> CommandReplyJson {
                   return core::write_record(context.proxy.current_proxy_config());
                 }));

  // Nothing in the settings is tested: the clients deal with what they find.
  dispatcher.add("set_proxy_config",
                 command(
                     [](CommandContext& context, storage::ProxyConfig config) -> CommandReplyJson {
                       if (core::Status saved = context.proxy.save(config); !saved) {
                         return saved.error();
                       }
                       return null_reply();
                     },
                     Arg<storage::ProxyConfig>{"config"}));
}

}  // namespace quillet::commands
