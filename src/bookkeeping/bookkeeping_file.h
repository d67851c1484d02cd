// Reading the small bookkeeping files of sync (sync_state.json,
// tombstones.json) for reading them, or for writing them back.
//
// A file that exists but cannot be read or parsed is moved aside
// ("<name>.unreadable-<stamp>", with a "[Data] " line) before anything can be
// written over it, and the reader gets none, so the defaults apply; when the
// move fails, the read fails, so that no writer overwrites the file. The
// first read of a file in the process removes the temporary files that an
// interrupted write left beside it. Callers hold the file's mutex
// (file_lock.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "core/files.h"
#include "core/result.h"

namespace quillet::sync {

namespace detail {

// Removes stale temporary files beside the file, once per file and process.
void tidy_once(const std::filesystem::path& path);
// "Failed to move the unreadable file aside: " and the cause on failure.
core::Status set_aside(const std::filesystem::path& path);

}  // namespace detail

// The file read by `parse` (text -> std::optional<T>, none when the text is
// unusable): none when the file is missing or was unusable and moved aside.
template <class Parse>
auto read_bookkeeping_file(const std::filesystem::path& path, Parse parse)
    -> core::Result<decltype(parse(std::string_view()))> {
  using Parsed = decltype(parse(std::string_view()));
  detail::tidy_once(path);
  auto text = core::read_file_if_present(path);
  if (text && !*text) return Parsed();
  if (text) {
    if (Parsed parsed = parse(**text)) return parsed;
  }
  if (core::Status moved = detail::set_aside(path); !moved) return moved.error();
  return Parsed();
}

}  // namespace quillet::sync
