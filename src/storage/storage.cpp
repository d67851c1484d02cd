/*
 * Gathers the five record stores behind one object that shares a single set of services among
 * them. The store accessors and the unreadable-file report load a store before using it. Settings
 * live in the snippets root, so reading, replacing and reloading them goes through the snippet
 * store, and listeners are then told of a replacement.
 */
#include "storage/storage.h"

#include "bookkeeping/tombstones.h"

namespace quillet::storage {

template class StoreSnapshot<SnippetData>;
template class StoreSnapshot<GeniusSnippetData>;
template class StoreSnapshot<PowerSnippetData>;
template class StoreSnapshot<UnprotectedPasswordData>;
template class StoreSnapshot<TemplateData>;
template class Store<SnippetsKind>;
template class Store<GeniusSnippetsKind>;
template class Store<PowerSnippetsKind>;
template class Store<UnprotectedPasswordsKind>;
template class Store<TemplatesKind>;

// The stores take the member services_, not the moved-from parameter, so services_ must be
// declared before them in the class.
Storage::Storage(StoreServices services)
    : services_(std::move(services)),
      snippets_(services_),
      genius_(services_),
      power_(services_),
      unprotected_(services_),
      templates_(services_) {}

namespace {

template <class Kind>
void add_unreadable(Store<Kind>& store, std::vector<Storage::UnreadableFile>& files) {
  // Loading first lets the report cover a store that nothing has used yet.
  store.ensure_loaded();
  if (std::optional<std::filesystem::path> kept = store.unreadable_kept_as()) {
    files.push_back({Kind::file_name, std::move(*kept)});
  }
}

}  // namespace

std::vector<Storage::UnreadableFile> Storage::unreadable_files() {
  std::vector<UnreadableFile> files;
  add_unreadable(snippets_, files);
  add_unreadable(genius_, files);
  add_unreadable(power_, files);
  add_unreadable(unprotected_, files);
  add_unreadable(templates_, files);
  return files;
}

Storage::SnippetStore& Storage::snippets_store() {
  snippets_.ensure_loaded();
  return snippets_;
}

Storage::GeniusSnippetStore& Storage::genius_snippets_store() {
  genius_.ensure_loaded();
  return genius_;
}

Storage::PowerSnippetStore& Storage::power_snippets_store() {
  power_.ensure_loaded();
  return power_;
}

Storage::UnprotectedPasswordStore& Storage::unprotected_passwords_store() {
  unprotected_.ensure_loaded();
  return unprotected_;
}

Storage::TemplateStore& Storage::templates_store() {
  templates_.ensure_loaded();
  return templates_;
}

// Copies the enabled templates in stored order; with the second of three disabled, the first and
// third are returned.
core::Result<std::vector<Template>> Storage::snapshot_enabled_templates() {
  auto current = templates_.read();
  if (!current) return current.error();
  std::vector<Template> enabled;
  for (const auto& item : (*current)->root().templates) {
    if (!item.disabled) enabled.push_back(item);
  }
  return enabled;
}

core::Result<Settings> Storage::current_settings() {
  auto current = snippets_.read();
  if (!current) return current.error();
  return (*current)->root().settings;
}

core::Status Storage::reload_snippets() {
  core::Status reloaded = snippets_.reload();
  // A failed reload does not notify the listeners.
  if (reloaded) settings_replaced();
  return reloaded;
}

core::Result<Settings> Storage::replace_settings(Settings settings) {
  // Records that the callback ran. Listeners are told even if change() then returns an error, but
  // not if it failed before reaching the callback.
  bool replaced = false;
  core::Status changed = snippets_.change([&](SnippetData& root) {
    root.settings = settings;
    replaced = true;
  });
  if (replaced) settings_replaced();
  if (!changed) return changed.error();
  return settings;
}

void Storage::add_settings_listener(std::function<void()> listener) {
  std::lock_guard lock(listeners_mutex_);
  settings_listeners_.push_back(std::move(listener));
}

void Storage::settings_replaced() {
  std::vector<std::function<void()>> listeners;
  {
    // The list is copied under the lock and called after its release, so a listener may add
    // another without deadlock; the new one is first called at the next replacement.
    std::lock_guard lock(listeners_mutex_);
    listeners = settings_listeners_;
  }
  for (const auto& listener : listeners) listener();
}

// Uses only the data folder and the clock; no store is read or changed here.
core::Status Storage::record_tombstone(std::string_view id, std::string_view file_type) {
  return sync::record_tombstone(services_.data_dir, id, file_type, services_.clock);
}

}  // namespace quillet::storage
