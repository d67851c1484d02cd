// The entry stores of the running program.
//
// The application creates one `Storage` on the data folder and passes it by
// reference; tests build their own on a temporary folder. Each store loads its
// file on first use (see storage/store.h for the behaviour every store shares).
// Besides the stores, Storage offers the settings (kept in the snippet store)
// and the tombstone of a single delete.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "storage/settings.h"
#include "storage/snippet.h"
#include "storage/store.h"
#include "storage/store_services.h"

namespace quillet::storage {

class Storage {
 public:
  using SnippetStore = Store<SnippetsKind>;

  explicit Storage(StoreServices services);
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  const StoreServices& services() const { return services_; }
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
  core::Status reload_snippets() { return snippets_.reload(); }
  core::Status init_storage() { return snippets_.init("Failed to init storage: "); }

  // A copy of the settings; the lock error when the snippet store is broken.
  core::Result<Settings> current_settings();
  // Puts a copy of `settings` in place and saves the snippet store; returns
  // `settings`. "Lock error: " (nothing changed) or "Save error: " (the new
  // settings stay in memory).
  core::Result<Settings> replace_settings(Settings settings);

  // Replaces any tombstone of the id by a new one stamped now; the tombstone
  // file's error text otherwise.
  core::Status record_tombstone(std::string_view id, std::string_view file_type);

 private:
  StoreServices services_;
  SnippetStore snippets_;
};

}  // namespace quillet::storage
