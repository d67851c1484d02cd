// The shell's updater: it reads the update manifest
//   {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}}
// and offers its version when it is newer than the running program's; it
// downloads the offered package with progress reports, checks its signature
// against the updater's public key before anything of it is used, and installs
// it on Linux by replacing the program file atomically (the package is the new
// program) only when the version its signature names is the offered one and
// newer than the running one: an old package, validly signed, is never put
// back in the place of a newer program. Both downloads have a size limit. Where the program file
// cannot be replaced, it answers so and changes nothing. The manifest and the package come over
// plain HTTP(S) with no proxy: the program's own check (commands/update_check) is the one that uses
// the user's proxy.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::shell::updater {

// The answer of a check without a manifest address: no request is made.
inline constexpr std::string_view kNoManifestAddress =
    "The updater has no manifest address, so it cannot check for updates.";

// The longest update manifest read, by the updater and by the program's own
// check: a manifest is a few hundred bytes.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1} << 20;

struct UpdaterSettings {
  // Empty when the build names no cloud service.
  std::string manifest_url{};
  // The base64 text of the signing key's public-key file.
  std::string public_key{};
  std::string running_version{};
  // The manifest's platform key of this build.
  std::string target = "linux-x86_64";
  // The program file an install replaces; empty: installing is not possible.
  std::filesystem::path program{};
  // Whether the offered version is newer than the running one.
  std::function<bool(std::string_view offered, std::string_view running)> is_newer{};
  std::chrono::milliseconds check_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds download_timeout{std::chrono::minutes(10)};
  // The longest manifest and package read; a longer one fails.
  std::uint64_t max_manifest_bytes = kMaxManifestBytes;
  std::uint64_t max_package_bytes = std::uint64_t{256} << 20;
};

struct UpdateOffer {
  std::string version{};
  std::string notes{};
  std::string pub_date{};
  std::string url{};
  std::string signature{};
};

enum class DownloadEvent { started, progress, finished };

struct DownloadProgress {
  DownloadEvent event = DownloadEvent::started;
  // started: the package's length when the server gave one.
  std::optional<std::uint64_t> content_length{};
  // progress: the length of the piece that arrived.
  std::size_t chunk_length = 0;
};

// The settings of this build: the key and manifest address it was configured
// with (QUILLET_UPDATER_PUBLIC_KEY), the running program's file.
std::string default_updater_public_key();

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  // The offer when the manifest names a newer version for this platform, none
  // when the program is up to date. Errors: "Update check failed: " and why,
  // or kNoManifestAddress without a manifest address.
  core::Result<std::optional<UpdateOffer>> check() const;
  // Downloads, verifies and installs the offer. Errors: "Update download
  // failed: ", the signature's errors (its version too: "Invalid update
  // signature: " and why), "Cannot install the update: " and why.
  core::Status download_and_install(
      const UpdateOffer& offer, const std::function<void(const DownloadProgress&)>& progress) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  UpdaterSettings settings_;
};

// Reads a manifest for the platform `target`; none when it names no newer
// version. Errors name what is missing or malformed.
core::Result<std::optional<UpdateOffer>> read_manifest(
    std::string_view json, std::string_view target, std::string_view running_version,
    const std::function<bool(std::string_view, std::string_view)>& is_newer);

}  // namespace quillet::shell::updater
