/*
 * Sends each sync call as one HTTP request to a single function address, with the action and file
 * path in the query and the session in headers. `create` checks the settings and builds the HTTP
 * client before an object exists. Each call then starts from `request`, adds its own limit or body
 * and turns the reply into a status, a text or an error, without retrying. check_connectivity also
 * keeps the service's time, taken from the reply's date.
 */
#include "sync/sync_api_client.h"

#include <fmt/format.h>

#include "auth/account_client.h"
#include "core/http/http_date.h"
#include "core/http/proxy_url.h"
#include "core/http/status_text.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/read_errors.h"
#include "core/record.h"

namespace quillet::sync {
namespace {

void log_sync(const std::string& line) {
  core::log_err(core::LogTag::sync, line);
}

struct CheckResponse {
  bool online = false;
  std::optional<std::string> user_id;

  static auto describe() {
    using namespace core::fields;
    return record<CheckResponse>("CheckResponse", field("online", &CheckResponse::online),
                                 optional("userId", &CheckResponse::user_id));
  }
};

core::Result<CheckResponse> read_check(const http::Response& response) {
  if (response.body_error) return core::Error(*response.body_error);
  auto value = core::json::parse(response.body.text());
  // Parse and field errors are stripped of the text read, because check_connectivity writes them
  // to the log.
  if (!value) return core::json::without_read_text(value.error());
  auto check = core::read_value<CheckResponse>(*value);
  if (!check) return core::json::without_read_text(check.error());
  return check;
}

// Whether a 404's body is the service's answer for a missing file; a 404 from
// anywhere else (a proxy, a gateway, a function that is not there) is not.
bool is_missing_file_answer(const http::Response& response) {
  if (response.body_error) return false;
  auto value = core::json::parse(response.body.text());
  if (!value || value->kind() != core::json::Kind::object) return false;
  const core::json::Value* error = value->find("error");
  return error && error->kind() == core::json::Kind::string && error->as_string() == kFileNotFound;
}

// Whether the text holds a piece of the sent bytes long enough to be a quote.
bool quotes(std::string_view text, std::string_view sent) {
  constexpr std::size_t kPiece = 16;
  // Windows of 16 bytes start every 8 bytes. A shared run of 23 bytes or more holds a whole window
  // wherever it starts: a run over bytes 5 to 27 covers the window 8 to 23. An empty `sent` never
  // matches.
  for (std::size_t at = 0; at + kPiece <= text.size(); at += kPiece / 2) {
    if (sent.find(text.substr(at, kPiece)) != std::string_view::npos) return true;
  }
  return false;
}

// The error of a reply outside 2xx: its status and body, with no piece of the
// session token or of the uploaded file (whose entries may hold passwords).
std::string failed(std::string_view what, const http::Response& response, std::string_view token,
                   std::string_view sent = {}) {
  std::string body = account::reply_text(response, token);
  // One quoted piece is enough to replace the whole body, since the rest of it may quote the file
  // too.
  if (quotes(body, sent)) body = "(the reply quotes the file sent, and is not shown)";
  return fmt::format("{} failed ({}): {}", what, http::status_text(response.status), body);
}

}  // namespace

// Only the path is escaped. The base URL and the action are inserted as given, so the action must
// be a word that needs no escaping.
std::string build_sync_url(std::string_view base_url, std::string_view action,
                           std::string_view path) {
  std::string url = fmt::format("{}/functions/v1/sync-storage?action={}&path=", base_url, action);
  // Bytes are taken as unsigned so that those above 127 give two hex digits. The slash is escaped
  // as well: "a/é" in UTF-8 becomes "a%2F%C3%A9".
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      url.push_back(static_cast<char>(c));
    } else {
      url += fmt::format("%{:02X}", c);
    }
  }
  return url;
}

core::Result<SyncApiClient> SyncApiClient::create(const account::CloudSettings& cloud,
                                                  std::string user_id,
                                                  crypto::SecretBytes session_token,
                                                  const std::optional<std::string>& proxy_url) {
  // Failing here keeps `request` from building an address that has no host.
  if (cloud.base_url.empty()) return core::Error(std::string(account::kNoCloudService));
  http::ClientOptions options;
  options.timeout = cloud.storage_timeout;
  if (proxy_url) {
    // A proxy address can carry a login, so only its redacted form is logged.
    log_sync(fmt::format("Using proxy: {}", http::redacted_proxy_url(*proxy_url)));
    options.proxy_url = proxy_url;
  }
  auto client = http::Client::create(options);
  if (!client) return client.error();
  return SyncApiClient(cloud, std::move(user_id), std::move(session_token), std::move(*client));
}

SyncApiClient::SyncApiClient(const account::CloudSettings& cloud, std::string user_id,
                             crypto::SecretBytes session_token, http::Client client)
    : cloud_(cloud),
      user_id_(std::move(user_id)),
      session_token_(std::move(session_token)),
      client_(std::move(client)) {}

http::Request SyncApiClient::request(http::Method method, std::string_view action,
                                     std::string_view path) const {
  http::Request request;
  request.method = method;
  request.url = build_sync_url(cloud_.base_url, action, path);
  // The anon key goes out both as apikey and as bearer token. The user's session has a header of
  // its own, which keeps it out of the URL that check_connectivity logs.
  request.headers = {http::header("apikey", cloud_.anon_key),
                     http::header("Authorization", "Bearer " + cloud_.anon_key),
                     http::header("x-session-token", session_token_.text()),
                     http::header("x-user-id", user_id_)};
  return request;
}

ConnectivityStatus SyncApiClient::check_connectivity() {
  http::Request check = request(http::Method::get, "check", "");
  check.timeout = cloud_.check_timeout;
  log_sync(fmt::format("Checking connectivity: {}", check.url));
  auto sent = client_.send(check);
  // Cleared on every check, so that a failed one leaves no time from an earlier reply behind.
  service_time_.reset();
  if (!sent) {
    log_sync(fmt::format("Connectivity check request failed: {}", sent.error().text()));
    return ConnectivityStatus::Offline;
  }
  // Read before the status is judged, so the date of an error reply counts as well.
  if (sent->date) service_time_ = http::parse_http_date(*sent->date);
  log_sync(fmt::format("Connectivity response status: {}", http::status_text(sent->status)));
  if (http::is_success(sent->status)) {
    auto reply = read_check(*sent);
    // A 2xx reply that is not the expected JSON, such as the login page of a public network,
    // counts as offline.
    if (!reply) {
      log_sync(fmt::format("Failed to parse connectivity response: {}", reply.error().text()));
      return ConnectivityStatus::Offline;
    }
    log_sync(fmt::format("Connectivity check result: online={}", reply->online));
    return reply->online ? ConnectivityStatus::Online : ConnectivityStatus::Offline;
  }
  log_sync(fmt::format("Connectivity check failed (HTTP {})", http::status_text(sent->status)));
  log_sync(fmt::format("Error response: {}", account::reply_text(*sent, session_token_.text())));
  // Only these two statuses are put down to the session; another failure, such as a 500, is
  // reported as offline.
  if (sent->status == 401 || sent->status == 403) {
    log_sync("Session invalid, returning SessionInvalid");
    return ConnectivityStatus::SessionInvalid;
  }
  log_sync(fmt::format("User ID: {}", user_id_));
  return ConnectivityStatus::Offline;
}

core::Result<std::string> SyncApiClient::download_file(std::string_view path) {
  http::Request download = request(http::Method::get, "download", path);
  download.max_body = cloud_.max_download_bytes;
  auto sent = client_.send(download);
  if (!sent) return sent.error().prefixed("Download request failed: ");
  // Tested before the status, so an oversized body is not returned as the file even when the
  // status is 200.
  if (sent->body_too_large) {
    return core::Error(
        fmt::format("Download too large: more than {} bytes", cloud_.max_download_bytes));
  }
  if (http::is_success(sent->status)) {
    if (sent->body_error) return core::Error("Failed to read response: " + *sent->body_error);
    return std::string(sent->body.text());
  }
  // cloud_tombstones takes exactly this error text as an empty list, so a 404 with another body
  // must fall through to the general error.
  if (sent->status == 404 && is_missing_file_answer(*sent)) {
    return core::Error(std::string(kFileNotFound));
  }
  return core::Error(failed("Download", *sent, session_token_.text()));
}

core::Status SyncApiClient::upload_file(std::string_view path, std::string_view data,
                                        std::string_view content_type) {
  http::Request upload = request(http::Method::post, "upload", path);
  upload.headers.push_back(http::header("Content-Type", content_type));
  upload.body = crypto::SecretBytes::from_text(data);
  auto sent = client_.send(upload);
  if (!sent) return sent.error().prefixed("Upload request failed: ");
  if (http::is_success(sent->status)) return {};
  // The sent data goes along so that a reply echoing it is kept out of the error text.
  return core::Error(failed("Upload", *sent, session_token_.text(), data));
}

core::Status SyncApiClient::delete_file(std::string_view path) {
  auto sent = client_.send(request(http::Method::delete_, "delete", path));
  if (!sent) return sent.error().prefixed("Delete request failed: ");
  // A file that is already absent counts as deleted, so repeating a delete succeeds.
  if (http::is_success(sent->status) || sent->status == 404) return {};
  return core::Error(failed("Delete", *sent, session_token_.text()));
}

}  // namespace quillet::sync
