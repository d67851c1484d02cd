// The pixel work of the caps-lock cursor indicator: the red I-beam that
// stands for the text cursor, and the red-tinted copies of the other system
// cursors (a colour cursor tinted pixel by pixel; a monochrome one given a
// colour image made from its AND and XOR masks). Colours are 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system_cursors.h"

namespace quillet::keyboard {

inline constexpr std::uint32_t kBrightRed = 0xFFFF0000;
inline constexpr std::uint32_t kDarkRed = 0xFFAA0000;

// A 32 x 32 I-beam in two reds with its hot spot at (16, 16), the middle of
// its stem; undrawn pixels are transparent (colour 0, mask bit 1).
platform::CursorImage red_ibeam();

// One pixel of a colour cursor, tinted: a visible pixel (alpha not 0) gets red
// 200 + min(red, 55) and half its green and blue; a transparent one stays.
std::uint32_t tint_pixel(std::uint32_t argb);

// The cursor's red copy: the colour image tinted, or for a monochrome cursor
// a colour image built from its masks (the mask itself unchanged).
platform::CursorImage tinted_copy(const platform::CursorImage& cursor);

// The colour image of a monochrome cursor of `width` x `height` pixels whose
// mask holds the AND rows over the XOR rows (rows padded to 4 bytes; a bit
// beyond the data counts as AND 1, XOR 0): AND 0 XOR 0 dark blue, AND 0 XOR 1
// blue, AND 1 XOR 0 transparent, AND 1 XOR 1 (inverted) half-transparent red.
std::vector<std::uint32_t> monochrome_colors(const std::vector<std::uint8_t>& mask,
                                             std::int32_t width, std::int32_t height);

}  // namespace quillet::keyboard
