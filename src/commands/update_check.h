// The program's own update check: fetches the update manifest through the
// user's proxy (or directly) and answers its version when it is newer than
// the running program's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillet::commands {

// Where the check looks: the manifest's address and the proxy URL of the
// settings, read once per check (none for a direct connection).
struct UpdateCheckSource {
  std::string manifest_url;
  std::function<std::optional<std::string>()> proxy_url;
};

// The answer of a check when the build names no cloud service: no request is
// made.
inline constexpr std::string_view kNoUpdateAddress =
    "This build of Quillet has no cloud service address, so it cannot check for updates.";

// The manifest's address below the cloud service's base address; empty when
// the build names no cloud service.
std::string update_manifest_url(std::string_view cloud_base_url);

// The pieces of the version text, cut at ".", that read as unsigned 32-bit
// decimal numbers (digits, an optional leading "+"); the others are dropped.
std::vector<std::uint32_t> version_numbers(std::string_view version);

// Whether `offered` is newer than `running` by its first three numbers (a
// missing number counts as 0).
bool is_newer_version(std::string_view offered, std::string_view running);

// The manifest's version text when it is newer than `running`, else none.
// Errors: "Invalid proxy URL: ", "Failed to create HTTP client: ", "Failed to
// fetch update manifest: ", "Update check failed with status: ", "Failed to
// parse update manifest: ", each followed by the reason; kNoUpdateAddress
// without a manifest address.
core::Result<std::optional<std::string>> check_update_with_proxy(const UpdateCheckSource& source,
                                                                 std::string_view running);

}  // namespace quillet::commands
