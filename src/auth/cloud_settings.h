// The settings that tie the program to its cloud service: the service's base
// address, its public key (which names the program, not the user), the salt
// of the credential file's key, and the time limits of its requests.
// build_cloud_settings gives the values the build was configured with; tests
// pass their own (a local fake's address, short limits).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::account {

// The answer of every account and sync request when the build names no cloud
// service: nothing is sent.
inline constexpr std::string_view kNoCloudService =
    "This build of Quillet has no cloud service address, so it cannot sign in or sync.";

struct CloudSettings {
  // An https address without a trailing slash; empty when the build names no
  // cloud service.
  std::string base_url;
  std::string anon_key;
  // 24 printable ASCII characters, used as raw bytes.
  std::string credential_salt;
  // A whole account request: connecting, sending and the reply.
  std::chrono::milliseconds account_timeout{std::chrono::seconds(30)};
  // A whole storage request, and the storage's connectivity check.
  std::chrono::milliseconds storage_timeout{std::chrono::seconds(60)};
  std::chrono::milliseconds check_timeout{std::chrono::seconds(10)};
  // The largest body a storage download may have: more than the biggest data
  // file a user keeps, far less than would exhaust the memory.
  std::uint64_t max_download_bytes = std::uint64_t{256} << 20;
};

CloudSettings build_cloud_settings();

}  // namespace quillet::account
