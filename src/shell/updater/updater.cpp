/*
 * Fetches the update manifest, turns it into an offer, and downloads, verifies and installs the
 * offered package. An install runs in a fixed order: key, program path, download, signature,
 * signed version, file write. Each step returns on failure, so the program file is touched only
 * after every check has passed. Nothing is kept between calls except the settings; the offer that
 * check returns and the caller hands to download_and_install is the only link between the two.
 */
#include "shell/updater/updater.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/http/http_client.h"
#include "core/http/status_text.h"
#include "shell/updater/package_signature.h"

namespace quillet::shell::updater {
namespace {

core::Error check_failed(std::string_view why) {
  return core::Error("Update check failed: " + std::string(why));
}

std::string text_member(const nlohmann::json& object, const char* key) {
  // A missing member and one that is not a string both come back empty, so callers test only for
  // empty: a manifest with the number 3 as its version counts as naming none.
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool is_web_address(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

// `what` names the download in the error of one that is too long.
core::Result<crypto::SecretBytes> fetch(
    const std::string& url, std::chrono::milliseconds timeout, std::uint64_t max_bytes,
    std::string_view what,
    const std::function<void(std::optional<std::uint64_t>, std::size_t)>& on_piece = {}) {
  core::Result<http::Client> client = http::Client::create({timeout, std::nullopt});
  if (!client) return client.error();
  http::Request request;
  request.url = url;
  request.on_body_piece = on_piece;
  request.max_body = max_bytes;
  core::Result<http::Response> response = client->send(request);
  if (!response) return response.error();
  // The status is judged before the size, so an oversized error page is reported by its status.
  if (!http::is_success(response->status)) {
    return core::Error("status " + http::status_text(response->status));
  }
  if (response->body_too_large) {
    return core::Error(fmt::format("the {} is larger than {} bytes", what, max_bytes));
  }
  if (response->body_error) return core::Error(*response->body_error);
  return std::move(response->body);
}

// The version the verified signature names must be the one offered, and newer
// than the running one.
core::Status check_signed_version(std::string_view trusted_comment, const UpdateOffer& offer,
                                  const UpdaterSettings& settings) {
  const std::optional<std::string> version = signed_version(trusted_comment);
  if (!version) return core::Error("Invalid update signature: it names no version");
  // The versions are compared as text. The manifest is not signed, so it could offer 0.4.0 and
  // point to a package signed as 0.3.5; that pair is refused here.
  if (*version != offer.version) {
    return core::Error(fmt::format(
        "Invalid update signature: it is for version {}, not for the offered version {}", *version,
        offer.version));
  }
  // Without a comparison function the install is refused, as calling an empty std::function would
  // throw. The running version itself is refused too if is_newer is a strict comparison.
  if (!settings.is_newer || !settings.is_newer(*version, settings.running_version)) {
    return core::Error(
        fmt::format("Invalid update signature: version {} is not newer than the running version {}",
                    *version, settings.running_version));
  }
  return {};
}

}  // namespace

std::string default_updater_public_key() {
  return QUILLET_UPDATER_PUBLIC_KEY;
}

core::Result<std::optional<UpdateOffer>> read_manifest(
    std::string_view json, std::string_view target, std::string_view running_version,
    const std::function<bool(std::string_view, std::string_view)>& is_newer) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // line tests.
  const nlohmann::json manifest = nlohmann::json::parse(json, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object())
    return check_failed("the manifest is not JSON");
  UpdateOffer offer;
  offer.version = text_member(manifest, "version");
  if (offer.version.empty()) return check_failed("the manifest names no version");
  // Decided before the platforms are looked at, so a manifest with no newer version means "up to
  // date" even when its package entries are missing or malformed. A missing comparison function
  // gives no offer either.
  if (!is_newer || !is_newer(offer.version, running_version)) return std::optional<UpdateOffer>();
  offer.notes = text_member(manifest, "notes");
  offer.pub_date = text_member(manifest, "pub_date");
  const auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) {
    return check_failed("the manifest names no platforms");
  }
  const auto platform = platforms->find(std::string(target));
  if (platform == platforms->end() || !platform->is_object()) {
    return check_failed("no package for " + std::string(target));
  }
  offer.url = text_member(*platform, "url");
  offer.signature = text_member(*platform, "signature");
  if (!is_web_address(offer.url)) return check_failed("the package has no web address");
  if (offer.signature.empty()) return check_failed("the package is not signed");
  return std::optional<UpdateOffer>(std::move(offer));
}

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

core::Result<std::optional<UpdateOffer>> Updater::check() const {
  if (settings_.manifest_url.empty()) return core::Error(std::string(kNoManifestAddress));
  core::Result<crypto::SecretBytes> manifest = fetch(
      settings_.manifest_url, settings_.check_timeout, settings_.max_manifest_bytes, "manifest");
  if (!manifest) return check_failed(manifest.error().text());
  // Errors from read_manifest already carry the "Update check failed: " prefix and pass through
  // unchanged; only those of fetch need it added.
  return read_manifest(manifest->text(), settings_.target, settings_.running_version,
                       settings_.is_newer);
}

core::Status Updater::download_and_install(
    const UpdateOffer& offer, const std::function<void(const DownloadProgress&)>& progress) const {
  // The key is read before anything is downloaded: a broken key setting
  // fails at once.
  core::Result<UpdaterKey> key = parse_updater_key(settings_.public_key);
  if (!key) return key.error();
  // Also tested ahead of the download, since without a target file the package could not be used.
  if (settings_.program.empty()) {
    return core::Error("Cannot install the update: the program's file is not known");
  }
  bool started = false;
  core::Result<crypto::SecretBytes> package =
      fetch(offer.url, settings_.download_timeout, settings_.max_package_bytes, "package",
            [&](std::optional<std::uint64_t> total, std::size_t piece) {
              if (!progress) return;
              // The start is reported with the first piece, when the total is at hand. Pieces of
              // 100 and 50 bytes give started, progress 100, progress 50 and, after the fetch,
              // finished.
              if (!started) {
                started = true;
                progress({DownloadEvent::started, total, 0});
              }
              progress({DownloadEvent::progress, std::nullopt, piece});
            });
  if (!package) return core::Error("Update download failed: " + package.error().text());
  if (progress) {
    // A package that arrived without any piece has not reported its start yet; doing it here keeps
    // started ahead of finished.
    if (!started) progress({DownloadEvent::started, std::uint64_t{0}, 0});
    // Finished means downloaded only: verification and installation follow and can still fail,
    // which the returned status alone tells.
    progress({DownloadEvent::finished, std::nullopt, 0});
  }
  // The package stays in memory from here to the write, so the bytes that are verified are the
  // bytes that get installed.
  core::Result<std::string> verified = verify_package(*key, package->bytes(), offer.signature);
  if (!verified) return verified.error();
  // Must follow verify_package, because the version is read from the comment it returns.
  if (core::Status version = check_signed_version(*verified, offer, settings_); !version) {
    return version;
  }
  if (core::Status written = core::write_file_atomic(settings_.program, package->text());
      !written) {
    return core::Error("Cannot install the update: " + written.error().text());
  }
  return {};
}

}  // namespace quillet::shell::updater
