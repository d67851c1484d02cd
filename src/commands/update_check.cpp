/*
 * Asks the update manifest for its version and compares it with the running one.
 * check_update_with_proxy does the network work and stops at the first failure with an error
 * naming the stage; the version it reads goes through is_newer_version, which compares the numbers
 * version_numbers cuts out of both texts.
 */
#include "commands/update_check.h"

#include <charconv>
#include <string>

#include "core/http/http_client.h"
#include "core/http/proxy_url.h"
#include "core/http/status_text.h"
#include "core/json_codec.h"
#include "core/json_parse.h"
#include "core/log.h"
#include "core/record.h"
#include "shell/updater/updater.h"

namespace quillet::commands {

namespace {

struct UpdateManifest {
  std::string version;

  static auto describe() {
    using namespace core::fields;
    return record<UpdateManifest>("UpdateManifest", field("version", &UpdateManifest::version));
  }
};

// The plus is dropped by hand because std::from_chars accepts none. The whole piece must be used
// up, so "3-beta" gives none, as does a number above 32 bits.
std::optional<std::uint32_t> read_number(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return number;
}

}  // namespace

std::string update_manifest_url(std::string_view cloud_base_url) {
  // Staying empty lets check_update_with_proxy answer kNoUpdateAddress instead of requesting a
  // bare path.
  if (cloud_base_url.empty()) return {};
  return std::string(cloud_base_url) + "/storage/v1/object/public/updates/latest.json";
}

std::vector<std::uint32_t> version_numbers(std::string_view version) {
  std::vector<std::uint32_t> numbers;
  while (true) {
    const std::size_t dot = version.find('.');
    // A dropped piece leaves no gap: "1.x.5" gives {1, 5}.
    if (auto number = read_number(version.substr(0, dot))) numbers.push_back(*number);
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_newer_version(std::string_view offered, std::string_view running) {
  const std::vector<std::uint32_t> r = version_numbers(offered);
  const std::vector<std::uint32_t> c = version_numbers(running);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint32_t a = i < r.size() ? r[i] : 0;
    const std::uint32_t b = i < c.size() ? c[i] : 0;
    // The first difference decides, by number and not by text: "1.10.0" is newer than "1.9.5"
    // because 10 > 9. "1.2" against "1.2.0" runs through equal and is not newer.
    if (a != b) return a > b;
  }
  return false;
}

core::Result<std::optional<std::string>> check_update_with_proxy(const UpdateCheckSource& source,
                                                                 std::string_view running) {
  if (source.manifest_url.empty()) return core::Error(std::string(kNoUpdateAddress));
  http::ClientOptions options;
  if (std::optional<std::string> proxy = source.proxy_url ? source.proxy_url() : std::nullopt) {
    // The log line must come before the move below, which empties the proxy text of its value.
    core::log_err(core::LogTag::update, "Using proxy: " + http::redacted_proxy_url(*proxy));
    options.proxy_url = std::move(proxy);
  }
  core::Result<http::Client> client = http::Client::create(options);
  if (!client) return client.error();

  http::Request request;
  request.url = source.manifest_url;
  request.max_body = shell::updater::kMaxManifestBytes;
  core::Result<http::Response> response = client->send(request);
  if (!response) return core::Error("Failed to fetch update manifest: " + response.error().text());
  // The status is tested before the body, so an error page is reported by its status and not as a
  // manifest that fails to parse.
  if (!http::is_success(response->status)) {
    return core::Error("Update check failed with status: " + http::status_text(response->status));
  }
  if (response->body_too_large) {
    return core::Error("Failed to fetch update manifest: the manifest is larger than " +
                       std::to_string(shell::updater::kMaxManifestBytes) + " bytes");
  }
  if (response->body_error) {
    return core::Error("Failed to parse update manifest: " + *response->body_error);
  }
  core::Result<core::json::Value> parsed = core::json::parse_bytes(response->body.bytes());
  if (!parsed) return core::Error("Failed to parse update manifest: " + parsed.error().text());
  core::Result<UpdateManifest> manifest = core::read_value<UpdateManifest>(*parsed);
  if (!manifest) return core::Error("Failed to parse update manifest: " + manifest.error().text());
  // An equal or older version is a success holding no value, which callers must tell apart from an
  // error.
  if (!is_newer_version(manifest->version, running)) return std::optional<std::string>();
  return std::optional<std::string>(std::move(manifest->version));
}

}  // namespace quillet::commands
