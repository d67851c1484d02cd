// One process-wide mutex per file, for the read-change-write sequences on the
// small bookkeeping files that several parts of the program update
// (sync_state.json, tombstones.json). Whoever reads such a file in order to
// write it back holds the file's mutex from the read to the write, so no
// change of another thread is lost in between.
#pragma once

#include <filesystem>
#include <mutex>

namespace quillet::sync {

// The same mutex for every spelling of the same path; it lives as long as the
// process.
std::mutex& file_mutex(const std::filesystem::path& path);

}  // namespace quillet::sync
