// Reading and writing data files.
//
// Every data file is written through `write_file_atomic`: the bytes go to a new
// temporary file in the target's folder, which is flushed to disk and then
// renamed over the target, so the target is always either the old file whole or
// the new one whole; on any failure the temporary file is removed. Errors carry
// the operating system's message, e.g. "No such file or directory (os error 2)".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/clock.h"
#include "core/result.h"

namespace quillet::core {

// An error carrying the operating system's message for `code`, in the form
// above.
Error os_error(int code);
Error os_error(const std::error_code& code);

// Creates the folder that holds `path`, with any missing parents; an error in
// the form above.
Status create_parent_folder(const std::filesystem::path& path);

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

Result<std::string> read_file(const std::filesystem::path& path);

// As read_file, but a file that does not exist reads as none.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path);

// Renames an existing file that could not be read or parsed to
// "<name>.unreadable-<UTC stamp>" beside it, so that nothing overwrites it, and
// writes one "[Data] " line to standard error. Returns the new path, or none
// when there was no file.
Result<std::optional<std::filesystem::path>> move_aside_unreadable(
    const std::filesystem::path& path, Clock& clock);

}  // namespace quillet::core
