// The seven synced data files, in the fixed order in which a sync pass
// handles them, with their names (as written in JSON, in the sync cache and in
// tombstones) and the names of their files in the data folder.
#pragma once

#include <array>
#include <string_view>

#include "core/record_variants.h"

namespace quillet::sync {

enum class FileType {
  Snippets,
  GeniusSnippets,
  PowerSnippets,
  UnprotectedPasswords,
  Vault,
  VaultConfig,
  Templates,
};

inline auto describe_enum(FileType) {
  return core::fields::enumeration<FileType>("FileType", "Snippets", "GeniusSnippets",
                                             "PowerSnippets", "UnprotectedPasswords", "Vault",
                                             "VaultConfig", "Templates");
}

const std::array<FileType, 7>& sync_file_types();
// "Snippets", "GeniusSnippets", ...
std::string_view file_type_name(FileType type);
// "snippets.json", "genius_snippets.json", ...
std::string_view data_file_name(FileType type);

}  // namespace quillet::sync
