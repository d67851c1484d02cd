/*
 * Hands out one mutex per normalized absolute path from a registry that creates entries on first
 * request.
 */
#include "bookkeeping/file_lock.h"

#include <map>
#include <memory>
#include <string>

namespace quillet::sync {

std::mutex& file_mutex(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::error_code ignored;
  const std::string key = std::filesystem::absolute(path, ignored).lexically_normal().string();
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  // Entries are never erased, so the reference outlives the registry lock.
  return *slot;
}

}  // namespace quillet::sync
