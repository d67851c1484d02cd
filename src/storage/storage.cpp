#include "storage/storage.h"

#include "sync/tombstones.h"

namespace quillet::storage {

Storage::Storage(StoreServices services) : services_(std::move(services)), snippets_(services_) {}

Storage::SnippetStore& Storage::snippets_store() {
  snippets_.ensure_loaded();
  return snippets_;
}

core::Result<Settings> Storage::current_settings() {
  auto current = snippets_.read();
  if (!current) return current.error();
  return (*current)->root().settings;
}

core::Result<Settings> Storage::replace_settings(Settings settings) {
  core::Status changed = snippets_.change([&](SnippetData& root) { root.settings = settings; });
  if (!changed) return changed.error();
  return settings;
}

core::Status Storage::record_tombstone(std::string_view id, std::string_view file_type) {
  return sync::record_tombstone(services_.data_dir, id, file_type, services_.clock);
}

}  // namespace quillet::storage
