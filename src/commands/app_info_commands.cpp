/*
 * Answers get_app_info with one JSON object built from the platform queries, the version text and
 * a typing flag taken from the command's context. Nothing is kept between calls, so each one asks
 * the platform object again.
 */
#include "commands/app_info_commands.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands/app_version.h"
#include "commands/command_args.h"
#include "commands/command_families.h"
#include "commands/platform_info.h"

namespace quillet::commands {

nlohmann::ordered_json app_info(PlatformInfo& platform, bool typing_active) {
  const WindowsVersion version = platform.windows_version();
  const std::optional<std::uint32_t> build = platform.windows_build_number();
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["version"] = std::string(app_version());
  info["architecture"] = "64-bit";
  info["platform"] = platform.platform_name();
  // Both branches of the conditional need one type, so the number and the null are each wrapped as
  // JSON. The key stays even when the build number is unknown.
  info["windows_build"] = build ? nlohmann::ordered_json(*build) : nlohmann::ordered_json(nullptr);
  info["is_windows_11"] = version == WindowsVersion::Windows11;
  info["typing_active"] = typing_active;
  return info;
}

void add_app_info_commands(Dispatcher& dispatcher) {
  dispatcher.add("get_app_info", command([](CommandContext& context) -> CommandReplyJson {
                   return app_info(context.platform_info, context.typing_active);
                 }));
}

}  // namespace quillet::commands
