/*
 * Keeps the proxy settings in memory and in proxy.json, with the password sealed on disk. The
 * first read or save loads the file once; one that cannot be read or parsed is moved aside and the
 * defaults apply. A save writes the file first and then replaces the memory copy. save_mutex_ puts
 * saves in order, while mutex_ guards the memory copy against readers.
 */
#include "storage/proxy_config.h"

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/json_write.h"
#include "core/log.h"
#include "storage/data_dir.h"
#include "storage/store_error.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;

// proxy.json as stored: the password sealed under "protectedPassword"; a
// clear "password" only in files written before passwords were sealed.
struct ProxyFile {
  bool enabled = false;
  std::string url;
  std::optional<std::string> username;
  std::optional<crypto::SecretBytes> password;
  std::optional<std::string> protected_password;

  static auto describe() {
    using namespace core::fields;
    return record<ProxyFile>("ProxyConfig", field("enabled", &ProxyFile::enabled, false),
                             field("url", &ProxyFile::url, std::string()),
                             optional("username", &ProxyFile::username),
                             optional("password", &ProxyFile::password),
                             optional("protectedPassword", &ProxyFile::protected_password));
  }
};

}  // namespace

fs::path proxy_config_path(const fs::path& data_dir) {
  return data_file_path(data_dir, "proxy.json");
}

core::Result<std::string> proxy_file_text(const ProxyConfig& config,
                                          PasswordProtection& protection) {
  // The clear password slot stays empty; a password reaches the file text only through protect()
  // below.
  ProxyFile file{config.enabled, config.url, config.username, std::nullopt, std::nullopt};
  if (config.password) {
    auto sealed = protection.protect(*config.password);
    if (!sealed) return sealed.error();
    file.protected_password = std::move(*sealed);
  }
  return core::file_text(file);
}

core::Result<ProxyConfig> parse_proxy_file(std::string_view text, PasswordProtection& protection) {
  auto file = core::parse_record<ProxyFile>(text);
  if (!file) return file.error();
  ProxyConfig config{file->enabled, std::move(file->url), std::move(file->username),
                     std::move(file->password)};
  if (file->protected_password) {
    auto password = protection.unprotect(*file->protected_password);
    if (password) {
      config.password = std::move(*password);
    } else {
      // Also drops a clear password read from the same file, so a sealed one that fails never
      // falls back to it.
      config.password.reset();
      core::log_err(core::LogTag::data,
                    "The stored proxy password cannot be used; the proxy settings stay in force "
                    "without it: " +
                        password.error().text());
    }
  }
  return config;
}

ProxyConfigStore::ProxyConfigStore(fs::path data_dir, PasswordProtection& protection,
                                   core::Clock& clock)
    : data_dir_(std::move(data_dir)), protection_(protection), clock_(clock) {}

void ProxyConfigStore::ensure_loaded() {
  // Concurrent first callers wait here until the load is done, and if it throws, the next call
  // tries again. config_ is set without mutex_, which works because reads and saves both pass
  // through here first.
  std::call_once(loaded_, [this] { config_ = load(); });
}

ProxyConfig ProxyConfigStore::load() {
  core::remove_stale_temp_files(path());
  auto text = core::read_file_if_present(path());
  // A successful read without a value means there is no file: the defaults apply and nothing is
  // moved aside. A failed read goes on to the move below with its error as the reason.
  if (text && !*text) return ProxyConfig{};
  std::string reason = text ? std::string() : text.error().text();
  if (text) {
    auto config = parse_proxy_file(**text, protection_);
    if (config) return std::move(*config);
    reason = config.error().text();
  }
  (void)move_file_aside(reason);
  return ProxyConfig{};
}

core::Status ProxyConfigStore::move_file_aside(std::string_view reason) {
  auto moved = core::move_aside_unreadable(path(), clock_, reason);
  // Remembers that the unreadable file still sits at the path, so that save() tries the move
  // again.
  unreadable_in_place_ = !moved.ok();
  if (!moved) return moved.error().prefixed("Failed to move the unreadable file aside: ");
  return {};
}

ProxyConfig ProxyConfigStore::current_proxy_config() {
  ensure_loaded();
  std::shared_lock lock(mutex_);
  if (poisoned_) return ProxyConfig{};
  return config_;
}

core::Status ProxyConfigStore::save(const ProxyConfig& config) {
  ensure_loaded();
  // One save at a time, so that the file and the memory copy end up equal.
  std::lock_guard saving(save_mutex_);
  // Built before the disk is touched: if the password cannot be sealed, the old file and the
  // memory copy stay as they were.
  auto text = proxy_file_text(config, protection_);
  if (!text) return text.error();
  // Writing now would replace the unreadable file, so the save stops if it still cannot be moved
  // aside.
  if (unreadable_in_place_) {
    if (core::Status moved = move_file_aside(); !moved) return moved;
  }
  // Done before mutex_ is taken, so readers do not wait for the disk; a failed write leaves the
  // memory copy unchanged.
  if (core::Status written = core::write_file_atomic(path(), *text); !written) return written;
  std::unique_lock lock(mutex_);
  if (poisoned_) return lock_error();
  try {
    config_ = config;
  } catch (...) {
    // A copy that throws midway can leave config_ with a mix of old and new fields; the flag makes
    // later reads return the defaults instead.
    poisoned_ = true;
    throw;
  }
  return {};
}

std::optional<std::string> ProxyConfigStore::enabled_proxy_url() {
  // A private copy, so the URL can be moved out below without changing config_.
  ProxyConfig config = current_proxy_config();
  if (!config.enabled || config.url.empty()) return std::nullopt;
  return std::move(config.url);
}

}  // namespace quillet::storage
