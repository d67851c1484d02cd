// The store of each entry kind, picked by the kind's type, for the command
// bodies that serve several kinds with one template.
#pragma once

#include "storage/storage.h"

namespace quillet::commands {

template <class Kind>
storage::Store<Kind>& kind_store(storage::Storage& storage);

template <>
inline storage::Store<storage::SnippetsKind>& kind_store(storage::Storage& storage) {
  return storage.snippets_store();
}
template <>
inline storage::Store<storage::GeniusSnippetsKind>& kind_store(storage::Storage& storage) {
  return storage.genius_snippets_store();
}
template <>
inline storage::Store<storage::PowerSnippetsKind>& kind_store(storage::Storage& storage) {
  return storage.power_snippets_store();
}
template <>
inline storage::Store<storage::UnprotectedPasswordsKind>& kind_store(storage::Storage& storage) {
  return storage.unprotected_passwords_store();
}
template <>
inline storage::Store<storage::TemplatesKind>& kind_store(storage::Storage& storage) {
  return storage.templates_store();
}

}  // namespace quillet::commands
