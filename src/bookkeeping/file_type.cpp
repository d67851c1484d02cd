/*
 * Maps each synced file kind to its stored name and file name through one constant table, and
 * lists the kinds in their fixed order.
 */
#include "bookkeeping/file_type.h"

#include <cstddef>

namespace quillet::sync {
namespace {

struct FileTypeInfo {
  std::string_view name;
  std::string_view file;
};

// Rows stand in the order of the FileType enumerators, because info() uses the enumerator's value
// as the index: Vault is 4 and finds "vault.json". A new kind needs its row at the same position.
constexpr std::array<FileTypeInfo, 7> kInfo{{
    {"Snippets", "snippets.json"},
    {"GeniusSnippets", "genius_snippets.json"},
    {"PowerSnippets", "power_snippets.json"},
    {"UnprotectedPasswords", "unprotected_passwords.json"},
    {"Vault", "vault.json"},
    {"VaultConfig", "vault_config.json"},
    {"Templates", "templates.json"},
}};

const FileTypeInfo& info(FileType type) {
  return kInfo[static_cast<std::size_t>(type)];
}

}  // namespace

const std::array<FileType, 7>& sync_file_types() {
  static constexpr std::array<FileType, 7> kTypes{
      FileType::Snippets,      FileType::GeniusSnippets,
      FileType::PowerSnippets, FileType::UnprotectedPasswords,
      FileType::Vault,         FileType::VaultConfig,
      FileType::Templates};
  return kTypes;
}

std::string_view file_type_name(FileType type) {
  return info(type).name;
}

std::string_view data_file_name(FileType type) {
  return info(type).file;
}

}  // namespace quillet::sync
