/*
 * Holds the two side steps of reading a bookkeeping file: removing leftover temporary files at
 * most once per normalized path, and moving an unusable file out of the way.
 */
#include "bookkeeping/bookkeeping_file.h"

#include <mutex>
#include <set>
#include <string>

#include "core/clock.h"

namespace quillet::sync::detail {

void tidy_once(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::set<std::string> tidied;
  std::error_code ignored;
  const std::string key = std::filesystem::absolute(path, ignored).lexically_normal().string();
  {
    std::lock_guard lock(mutex);
    // Only the thread that inserts the path goes on to the removal.
    if (!tidied.insert(key).second) return;
  }
  core::remove_stale_temp_files(path);
}

core::Status set_aside(const std::filesystem::path& path) {
  core::SystemClock clock;
  auto moved = core::move_aside_unreadable(path, clock);
  if (!moved) return moved.error().prefixed("Failed to move the unreadable file aside: ");
  return {};
}

}  // namespace quillet::sync::detail
