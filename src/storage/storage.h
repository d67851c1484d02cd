// The entry stores of the running program.
//
// The application creates one `Storage` on the data folder and passes it by
// reference; tests build their own on a temporary folder. Each store loads its
// file on first use (see storage/store.h for the behaviour every store shares).
// Besides the stores, Storage offers the settings (kept in the snippet store),
// listeners of their changes, and the tombstone of a single delete.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/result.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/settings.h"
#include "storage/snippet.h"
#include "storage/store.h"
#include "storage/store_services.h"
#include "storage/template.h"
#include "storage/unprotected_password.h"

namespace quillet::storage {

// The stores and their snapshots are made once, in storage.cpp.
extern template class StoreSnapshot<SnippetData>;
extern template class StoreSnapshot<GeniusSnippetData>;
extern template class StoreSnapshot<PowerSnippetData>;
extern template class StoreSnapshot<UnprotectedPasswordData>;
extern template class StoreSnapshot<TemplateData>;
extern template class Store<SnippetsKind>;
extern template class Store<GeniusSnippetsKind>;
extern template class Store<PowerSnippetsKind>;
extern template class Store<UnprotectedPasswordsKind>;
extern template class Store<TemplatesKind>;

class Storage {
 public:
  using SnippetStore = Store<SnippetsKind>;
  using GeniusSnippetStore = Store<GeniusSnippetsKind>;
  using PowerSnippetStore = Store<PowerSnippetsKind>;
  using UnprotectedPasswordStore = Store<UnprotectedPasswordsKind>;
  using TemplateStore = Store<TemplatesKind>;

  explicit Storage(StoreServices services);
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  const StoreServices& services() const { return services_; }

  // The store of a kind, not loaded by asking: for registering the indexes
  // its snapshots carry (Store::prepare_index) before any store may be read.
  template <class Kind>
  Store<Kind>& unloaded_store() {
    if constexpr (std::is_same_v<Kind, SnippetsKind>) {
      return snippets_;
    } else if constexpr (std::is_same_v<Kind, GeniusSnippetsKind>) {
      return genius_;
    } else if constexpr (std::is_same_v<Kind, PowerSnippetsKind>) {
      return power_;
    } else if constexpr (std::is_same_v<Kind, UnprotectedPasswordsKind>) {
      return unprotected_;
    } else {
      static_assert(std::is_same_v<Kind, TemplatesKind>);
      return templates_;
    }
  }
  const std::filesystem::path& data_dir() const { return services_.data_dir; }

  // Snippets.
  SnippetStore& snippets_store();
  std::filesystem::path snippets_path() { return snippets_.path(); }
  core::Result<SnippetStore::WriteGuard> write_lock_snippets() { return snippets_.write_lock(); }
  core::Result<std::shared_ptr<const SnippetStore::Snapshot>> read_lock_snippets() {
    return snippets_.read();
  }
  core::Result<std::vector<Snippet>> snapshot_snippets() { return snippets_.snapshot(); }
  core::Result<std::optional<Snippet>> find_snippet(std::string_view id) {
    return snippets_.find(id);
  }
  core::Status save_snippets(const SnippetStore::WriteGuard& guard) {
    return snippets_.save(guard);
  }
  core::Result<SnippetData> load_snippets() const { return snippets_.load(); }
  // Replaces the settings too, and then tells the settings listeners.
  core::Status reload_snippets();
  core::Status init_storage() { return snippets_.init("Failed to init storage: "); }

  // Genius snippets.
  GeniusSnippetStore& genius_snippets_store();
  std::filesystem::path genius_snippets_path() { return genius_.path(); }
  core::Result<GeniusSnippetStore::WriteGuard> write_lock_genius_snippets() {
    return genius_.write_lock();
  }
  core::Result<std::shared_ptr<const GeniusSnippetStore::Snapshot>> read_lock_genius_snippets() {
    return genius_.read();
  }
  core::Result<std::vector<GeniusSnippet>> snapshot_genius_snippets() { return genius_.snapshot(); }
  core::Result<std::optional<GeniusSnippet>> find_genius_snippet(std::string_view id) {
    return genius_.find(id);
  }
  core::Status save_genius_snippets(const GeniusSnippetStore::WriteGuard& guard) {
    return genius_.save(guard);
  }
  core::Result<GeniusSnippetData> load_genius_snippets() const { return genius_.load(); }
  core::Status reload_genius_snippets() { return genius_.reload(); }
  core::Status init_genius_storage() { return genius_.init("Failed to init genius storage: "); }

  // Power snippets.
  PowerSnippetStore& power_snippets_store();
  std::filesystem::path power_snippets_path() { return power_.path(); }
  core::Result<PowerSnippetStore::WriteGuard> write_lock_power_snippets() {
    return power_.write_lock();
  }
  core::Result<std::shared_ptr<const PowerSnippetStore::Snapshot>> read_lock_power_snippets() {
    return power_.read();
  }
  core::Result<std::vector<PowerSnippet>> snapshot_power_snippets() { return power_.snapshot(); }
  core::Result<std::optional<PowerSnippet>> find_power_snippet(std::string_view id) {
    return power_.find(id);
  }
  core::Status save_power_snippets(const PowerSnippetStore::WriteGuard& guard) {
    return power_.save(guard);
  }
  core::Result<PowerSnippetData> load_power_snippets() const { return power_.load(); }
  core::Status reload_power_snippets() { return power_.reload(); }
  core::Status init_power_storage() { return power_.init("Failed to init power storage: "); }

  // Unprotected passwords (no lookup by id: callers scan the locked list).
  UnprotectedPasswordStore& unprotected_passwords_store();
  std::filesystem::path unprotected_passwords_path() { return unprotected_.path(); }
  core::Result<UnprotectedPasswordStore::WriteGuard> write_lock_unprotected_passwords() {
    return unprotected_.write_lock();
  }
  core::Result<std::shared_ptr<const UnprotectedPasswordStore::Snapshot>>
  read_lock_unprotected_passwords() {
    return unprotected_.read();
  }
  core::Result<std::vector<UnprotectedPassword>> snapshot_unprotected_passwords() {
    return unprotected_.snapshot();
  }
  core::Status save_unprotected_passwords(const UnprotectedPasswordStore::WriteGuard& guard) {
    return unprotected_.save(guard);
  }
  core::Result<UnprotectedPasswordData> load_unprotected_passwords() const {
    return unprotected_.load();
  }
  core::Status reload_unprotected_passwords() { return unprotected_.reload(); }
  core::Status init_unprotected_passwords_storage() {
    return unprotected_.init("Failed to init unprotected passwords storage: ");
  }

  // Templates (no lookup by id: callers scan the locked list). Loading
  // converts templates that still carry `content` (storage/template_conversion.h);
  // the store's own first load and reload write them back at once,
  // load_templates only converts the copy it returns.
  TemplateStore& templates_store();
  std::filesystem::path templates_path() { return templates_.path(); }
  core::Result<TemplateStore::WriteGuard> write_lock_templates() { return templates_.write_lock(); }
  core::Result<std::shared_ptr<const TemplateStore::Snapshot>> read_lock_templates() {
    return templates_.read();
  }
  // A copy of the templates that are not disabled, in list order.
  core::Result<std::vector<Template>> snapshot_enabled_templates();
  core::Status save_templates(const TemplateStore::WriteGuard& guard) {
    return templates_.save(guard);
  }
  core::Result<TemplateData> load_templates() const { return templates_.load(); }
  core::Status reload_templates() { return templates_.reload(); }
  // The same text as the snippet store's check.
  core::Status init_templates_storage() { return templates_.init("Failed to init storage: "); }

  // A copy of the settings; the lock error when the snippet store is broken.
  core::Result<Settings> current_settings();
  // Puts a copy of `settings` in place and saves the snippet store; returns
  // `settings`. "Lock error: " (nothing changed) or "Save error: " (the new
  // settings stay in memory, and the listeners are told).
  core::Result<Settings> replace_settings(Settings settings);
  // `listener` is called after every replacement of the settings
  // (replace_settings, reload_snippets), on the thread that made it, with no
  // store lock held. The vault's auto-lock listens this way for
  // vaultStayUnlocked (VaultState::stay_unlocked_changed).
  void add_settings_listener(std::function<void()> listener);

  // Replaces any tombstone of the id by a new one stamped now; the tombstone
  // file's error text otherwise.
  core::Status record_tombstone(std::string_view id, std::string_view file_type);

  // The entry files that could not be read in this run (each store is loaded
  // first), in the stores' order: the file's name and where it was kept.
  struct UnreadableFile {
    std::string_view file_name;
    std::filesystem::path kept_as;
  };
  std::vector<UnreadableFile> unreadable_files();

 private:
  void settings_replaced();

  StoreServices services_;
  std::mutex listeners_mutex_;
  std::vector<std::function<void()>> settings_listeners_;
  SnippetStore snippets_;
  GeniusSnippetStore genius_;
  PowerSnippetStore power_;
  UnprotectedPasswordStore unprotected_;
  TemplateStore templates_;
};

}  // namespace quillet::storage
