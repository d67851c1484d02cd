// The built pages inside the program: each file Brotli-compressed, keyed by the
// path a page asks for ("/index.html", "/assets/..."), found through a perfect
// hash made when the program is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillet::shell::pages {

struct PackedFile {
  std::string_view path{};
  std::span<const std::uint8_t> brotli{};
  // The size once decompressed.
  std::size_t size = 0;
};

// Every packed file, sorted by path.
std::span<const PackedFile> packed_files();
// The file at the path, or null.
const PackedFile* find_packed_file(std::string_view path);

// The generated table behind find_packed_file.
std::span<const std::uint16_t> packed_slots();
std::uint32_t packed_seed();

}  // namespace quillet::shell::pages
