// An image as rows of RGBA pixels, for the tray icon and the windows' icon.
#pragma once

#include <cstdint>
#include <vector>

namespace quillet::shell {

// Rows of RGBA pixels, 4 bytes each, top row first.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba{};
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

}  // namespace quillet::shell
