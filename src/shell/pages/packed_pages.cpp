#include "shell/pages/packed_pages.h"

namespace quillet::shell::pages {
namespace {

// FNV-1a from the seed with a final mix; the packing script hashes the same way.
std::uint32_t path_hash(std::uint32_t seed, std::string_view path) {
  std::uint32_t hash = 2166136261u ^ seed;
  for (const char c : path) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  hash = (hash ^ (hash >> 16)) * 0x85ebca6bu;
  hash = (hash ^ (hash >> 13)) * 0xc2b2ae35u;
  return hash ^ (hash >> 16);
}

}  // namespace

const PackedFile* find_packed_file(std::string_view path) {
  const std::span<const std::uint16_t> slots = packed_slots();
  const std::uint16_t entry = slots[path_hash(packed_seed(), path) % slots.size()];
  if (entry == 0) return nullptr;
  const PackedFile& file = packed_files()[entry - 1];
  return file.path == path ? &file : nullptr;
}

}  // namespace quillet::shell::pages
