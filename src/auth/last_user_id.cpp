/*
 * Keeps a single user id in a text file, read and written whole.
 */
#include "auth/last_user_id.h"

#include <system_error>

#include "core/files.h"
#include "core/utf8.h"

namespace quillet::account {

std::filesystem::path last_user_id_path(const std::filesystem::path& data_dir) {
  return data_dir / "last_user_id.txt";
}

std::optional<std::string> read_last_user_id(const std::filesystem::path& data_dir) {
  auto content = core::read_file_if_present(last_user_id_path(data_dir));
  // The order matters: the first test rules out a failed read, the second a missing file, and only
  // then may the content be dereferenced for the UTF-8 test.
  if (!content || !*content || !core::is_valid_utf8(**content)) return std::nullopt;
  return std::move(**content);
}

core::Status save_last_user_id(const std::filesystem::path& data_dir, std::string_view user_id) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return core::os_error(ec).prefixed("Failed to create config dir: ");
  return core::write_file_atomic(last_user_id_path(data_dir), user_id);
}

}  // namespace quillet::account
