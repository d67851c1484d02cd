// last_user_id.txt in the data folder: the user id of the account that
// signed in last on this device, exactly as the service sent it, with nothing
// around it. A login compares it byte for byte with the new account's id to
// tell whether the local data belongs to another account. It is never
// deleted, neither by a logout nor by the wipe of a change of user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::account {

std::filesystem::path last_user_id_path(const std::filesystem::path& data_dir);

// None when the file does not exist or is not readable UTF-8 text.
std::optional<std::string> read_last_user_id(const std::filesystem::path& data_dir);

// Creates the data folder when missing ("Failed to create config dir: " and
// the cause), then writes the id atomically (the system's error text).
core::Status save_last_user_id(const std::filesystem::path& data_dir, std::string_view user_id);

}  // namespace quillet::account
