// The proxy settings: `ProxyConfig`, its file proxy.json in the data folder,
// and `ProxyConfigStore`, the process-wide copy the network clients read.
//
// JSON form (proxy.json and the reply of get_proxy_config): "enabled",
// "url", then "username" and "password" when present. Every key is optional
// on reading; null user name or password means none; other keys are skipped;
// a key given twice makes the text unreadable; the array form of the four
// values is read too.
//
// In proxy.json the password is never written in clear text: it is sealed by
// a PasswordProtection and kept under "protectedPassword" instead of
// "password". A clear-text "password" left by an older file is still read and
// is sealed at the next save. A sealed password that cannot be opened any more
// leaves the other settings in force without a password.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/clock.h"
#include "core/crypto/secret.h"
#include "core/crypto/secret_codec.h"
#include "core/record.h"
#include "core/result.h"
#include "storage/proxy_password_protection.h"

namespace quillet::storage {

struct ProxyConfig {
  bool enabled = false;
  std::string url;
  std::optional<std::string> username;
  std::optional<crypto::SecretBytes> password;

  static auto describe() {
    using namespace core::fields;
    return record<ProxyConfig>("ProxyConfig", field("enabled", &ProxyConfig::enabled, false),
                               field("url", &ProxyConfig::url, std::string()),
                               optional("username", &ProxyConfig::username),
                               optional("password", &ProxyConfig::password));
  }
  friend bool operator==(const ProxyConfig&, const ProxyConfig&) = default;
};

// The path of proxy.json in `data_dir`, after creating the folder (a failure
// is ignored).
std::filesystem::path proxy_config_path(const std::filesystem::path& data_dir);

// The text of proxy.json for `config`, the password sealed. The sealing's or
// the writer's error otherwise.
core::Result<std::string> proxy_file_text(const ProxyConfig& config,
                                          PasswordProtection& protection);

// The settings held in a proxy.json text; the reader's error when it is not
// one. A password that cannot be unsealed is dropped with a "[Data] " line.
core::Result<ProxyConfig> parse_proxy_file(std::string_view text, PasswordProtection& protection);

// PROXY_CONFIG: loaded from proxy.json on first use. A missing file gives the
// defaults; an unreadable or unparsable one gives the defaults too and is
// moved aside, so that the next save does not destroy it.
class ProxyConfigStore {
 public:
  ProxyConfigStore(std::filesystem::path data_dir, PasswordProtection& protection,
                   core::Clock& clock);
  ProxyConfigStore(const ProxyConfigStore&) = delete;
  ProxyConfigStore& operator=(const ProxyConfigStore&) = delete;

  std::filesystem::path path() const { return proxy_config_path(data_dir_); }

  // A copy of the settings; the defaults while the lock is poisoned.
  ProxyConfig current_proxy_config();

  // Writes proxy.json (atomically), then puts `config` in place. The sealing's
  // or the I/O error's text when the file cannot be written (the settings in
  // memory stay as they were); "Lock error: " and the lock's text when the
  // lock is poisoned (the file is written already).
  core::Status save(const ProxyConfig& config);

  // The proxy's URL when the proxy is enabled and the URL is not empty.
  std::optional<std::string> enabled_proxy_url();

 private:
  void ensure_loaded();
  ProxyConfig load();
  core::Status move_file_aside(std::string_view reason = {});

  std::filesystem::path data_dir_;
  PasswordProtection& protection_;
  core::Clock& clock_;
  std::once_flag loaded_;
  std::mutex save_mutex_;
  std::shared_mutex mutex_;
  bool poisoned_ = false;
  // An unusable proxy.json that could not be moved aside; saves retry the move
  // and fail while it cannot be done.
  bool unreadable_in_place_ = false;
  ProxyConfig config_;
};

}  // namespace quillet::storage
