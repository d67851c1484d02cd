/*
 * Gives the fixed noun that record_merge.cpp puts into its parse and serialize errors; there is no
 * default case, so a value outside the enumerators ends in an empty view.
 */
#include "sync/entry_kinds.h"

namespace quillet::sync {

std::string_view entry_noun(FileType type) {
  switch (type) {
    case FileType::Snippets:
      return "snippets";
    case FileType::GeniusSnippets:
      return "genius snippets";
    case FileType::PowerSnippets:
      return "power snippets";
    case FileType::UnprotectedPasswords:
      return "unprotected passwords";
    case FileType::Templates:
      return "templates";
    case FileType::Vault:
      return "vault";
    case FileType::VaultConfig:
      return "vault config";
  }
  return {};
}

}  // namespace quillet::sync
