// The five entry files by FileType: calls a generic body with the store kind
// (storage/store.h) of the file, and names the file's records in error texts.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/snippet.h"
#include "storage/template.h"
#include "storage/unprotected_password.h"
#include "bookkeeping/file_type.h"

namespace quillet::sync {

// "snippets", "genius snippets", "power snippets", "unprotected passwords",
// "templates", "vault", "vault config".
std::string_view entry_noun(FileType type);

inline bool is_entry_file(FileType type) {
  return type != FileType::Vault && type != FileType::VaultConfig;
}

// body(std::type_identity<Kind>{}) for an entry file; `otherwise()` for the
// vault files.
template <class Body, class Otherwise>
decltype(auto) visit_entry_kind(FileType type, Body&& body, Otherwise&& otherwise) {
  switch (type) {
    case FileType::Snippets:
      return body(std::type_identity<storage::SnippetsKind>{});
    case FileType::GeniusSnippets:
      return body(std::type_identity<storage::GeniusSnippetsKind>{});
    case FileType::PowerSnippets:
      return body(std::type_identity<storage::PowerSnippetsKind>{});
    case FileType::UnprotectedPasswords:
      return body(std::type_identity<storage::UnprotectedPasswordsKind>{});
    case FileType::Templates:
      return body(std::type_identity<storage::TemplatesKind>{});
    case FileType::Vault:
    case FileType::VaultConfig:
      break;
  }
  return otherwise();
}

}  // namespace quillet::sync
