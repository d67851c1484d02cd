// The client of the cloud storage function "sync-storage": a connectivity
// check and the download, upload and delete of one file by its cloud path.
//
// Every request carries the service's public key ("apikey", "Authorization")
// and the login's session token and user id ("x-session-token",
// "x-user-id"). A request sends once and never retries. The storage time
// limit applies to every request but the check, which has its own. Neither
// the session token nor any part of it reaches a log line or an error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/cloud_settings.h"
#include "core/crypto/secret.h"
#include "core/http/http_client.h"
#include "core/result.h"
#include "core/rfc3339.h"

namespace quillet::sync {

enum class ConnectivityStatus { Online, Offline, SessionInvalid };

// The exact error of a download whose file the cloud does not have: a 404
// whose body is the service's own answer, {"error": "File not found"}.
inline constexpr std::string_view kFileNotFound = "File not found";

// The request address: the function's URL, "?action=", the action, "&path="
// and the path with every byte but A-Z a-z 0-9 - . _ ~ written as %XX.
std::string build_sync_url(std::string_view base_url, std::string_view action,
                           std::string_view path);

class SyncApiClient {
 public:
  // Going through `proxy_url` when given (logged as "[Sync] Using proxy: "
  // with the address's user information left out). Errors: "Invalid proxy
  // URL: ", "Failed to create HTTP client: ", or kNoCloudService without a
  // service address.
  static core::Result<SyncApiClient> create(const account::CloudSettings& cloud,
                                            std::string user_id, crypto::SecretBytes session_token,
                                            const std::optional<std::string>& proxy_url);

  const std::string& user_id() const { return user_id_; }
  const crypto::SecretBytes& session_token() const { return session_token_; }

  // Offline for no reply, a reply that does not say online, or any status
  // but 2xx, 401 and 403; SessionInvalid for 401 and 403.
  ConnectivityStatus check_connectivity();
  // The service's time by the Date header of the last check's reply; none
  // when no reply came or it had no readable Date.
  const std::optional<core::UtcTime>& last_service_time() const { return service_time_; }
  // The stored bytes, at most the settings' max_download_bytes. Errors:
  // "Download request failed: ", kFileNotFound, "Download too large: more
  // than <n> bytes", "Download failed (<status>): <body>" (a 404 with any
  // other body too), "Failed to read response: ".
  core::Result<std::string> download_file(std::string_view path);
  // Errors: "Upload request failed: ", "Upload failed (<status>): <body>".
  core::Status upload_file(std::string_view path, std::string_view data,
                           std::string_view content_type);
  // A file already gone counts as deleted. Errors: "Delete request failed: ",
  // "Delete failed (<status>): <body>".
  core::Status delete_file(std::string_view path);

 private:
  SyncApiClient(const account::CloudSettings& cloud, std::string user_id,
                crypto::SecretBytes session_token, http::Client client);
  http::Request request(http::Method method, std::string_view action, std::string_view path) const;

  account::CloudSettings cloud_;
  std::string user_id_;
  crypto::SecretBytes session_token_;
  http::Client client_;
  std::optional<core::UtcTime> service_time_;
};

}  // namespace quillet::sync
