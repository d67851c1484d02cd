/*
 * Builds cursor images in memory: a red I-beam drawn pixel by pixel, and recoloured copies of
 * existing cursors. For a copy, colour pixels go through tint_pixel, while a cursor with only a
 * mask gets its pixels from monochrome_colors. Pixels are 32-bit values with alpha in the top
 * byte; masks hold one bit per pixel. The functions share no state.
 */
#include "keyboard/power_user/cursor_images.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace quillet::keyboard {
namespace {

constexpr std::int32_t kSize = 32;
constexpr std::size_t kMaskStride = 4;

// Bytes per mask row, padded to whole 32-bit units: width 32 gives 4, width 33 gives 8.
std::size_t mask_stride(std::int32_t width) {
  return static_cast<std::size_t>((width + 31) / 32) * 4;
}

// A mask bit, most significant bit first; `fallback` beyond the data.
bool mask_bit(const std::vector<std::uint8_t>& mask, std::size_t stride, std::size_t row,
              std::int32_t x, bool fallback) {
  // With stride 4, row 1 and x 10 lead to byte 5, and the shift of 5 picks its third bit from the
  // left.
  const std::size_t index = row * stride + static_cast<std::size_t>(x) / 8;
  if (index >= mask.size()) return fallback;
  return (mask[index] >> (7 - x % 8)) & 1;
}

}  // namespace

platform::CursorImage red_ibeam() {
  platform::CursorImage image;
  image.hot_x = 16;
  image.hot_y = 16;
  image.width = kSize;
  image.height = kSize;
  std::vector<std::uint32_t> colors(kSize * kSize, 0);
  // Starts with every pixel masked out; draw clears the bit of each pixel it colours, or the pixel
  // would not count as part of the shape.
  image.mask.assign(kMaskStride * kSize, 0xFF);
  const auto draw = [&](std::int32_t x, std::int32_t y, std::uint32_t color) {
    colors[static_cast<std::size_t>(y * kSize + x)] = color;
    image.mask[static_cast<std::size_t>(y) * kMaskStride + static_cast<std::size_t>(x / 8)] &=
        static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
  };
  for (std::int32_t x = 13; x <= 19; ++x) {
    draw(x, 4, kBrightRed);
    draw(x, 27, kBrightRed);
    draw(x, 5, kDarkRed);
    draw(x, 26, kDarkRed);
  }
  // Drawn after the bars, so in rows 5 and 26 the bright centre column replaces their dark red.
  for (std::int32_t y = 5; y <= 26; ++y) {
    draw(15, y, kDarkRed);
    draw(16, y, kBrightRed);
    draw(17, y, kDarkRed);
  }
  constexpr std::pair<std::int32_t, std::int32_t> corners[] = {
      {13, 6}, {19, 6}, {13, 25}, {19, 25}};
  for (const auto& [x, y] : corners) draw(x, y, kDarkRed);
  image.color = std::move(colors);
  return image;
}

std::uint32_t tint_pixel(std::uint32_t argb) {
  const std::uint32_t alpha = argb >> 24;
  if (alpha == 0) return argb;
  // The red channel lands between 200 and 255 and cannot overflow its byte. With green and blue
  // halved, 0xFF808080 becomes 0xFFFF4040.
  const std::uint32_t red = 200 + std::min<std::uint32_t>((argb >> 16) & 0xFF, 55);
  const std::uint32_t green = ((argb >> 8) & 0xFF) >> 1;
  const std::uint32_t blue = (argb & 0xFF) >> 1;
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// The mask holds the AND rows followed by as many XOR rows, so `height` is that of one half: at
// height 32 the XOR bits of row 0 are in row 32.
std::vector<std::uint32_t> monochrome_colors(const std::vector<std::uint8_t>& mask,
                                             std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return {};
  const std::size_t stride = mask_stride(width);
  std::vector<std::uint32_t> colors;
  colors.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const bool and_bit = mask_bit(mask, stride, static_cast<std::size_t>(y), x, true);
      const bool xor_bit = mask_bit(mask, stride, static_cast<std::size_t>(y + height), x, false);
      // Stays 0, fully transparent, for AND 1 with XOR 0. The fallbacks give the same pair, so
      // pixels beyond a short mask are transparent.
      std::uint32_t color = 0;
      if (!and_bit) {
        color = xor_bit ? 0xFF0000FF : 0xFF000080;
      } else if (xor_bit) {
        color = 0x80FF0000;
      }
      colors.push_back(color);
    }
  }
  return colors;
}

platform::CursorImage tinted_copy(const platform::CursorImage& cursor) {
  platform::CursorImage copy = cursor;
  if (copy.color) {
    for (std::uint32_t& pixel : *copy.color) pixel = tint_pixel(pixel);
  } else {
    copy.color = monochrome_colors(cursor.mask, cursor.width, cursor.height);
  }
  return copy;
}

}  // namespace quillet::keyboard
