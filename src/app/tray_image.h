// The tray icon's image: the first of "icons/icon.png" and "icons/32x32.png"
// in the working folder that decodes as PNG, else the built-in 32 x 32 image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/result.h"
#include "shell/tray.h"

namespace quillet::app {

// The built-in image's PNG bytes, carried in the executable.
std::span<const std::uint8_t> builtin_tray_png();

core::Result<shell::RgbaImage> decode_png(std::span<const std::uint8_t> png);

// Fails with "Failed to load tray icon" only when even the built-in image does
// not decode.
core::Result<shell::RgbaImage> load_tray_image(const std::filesystem::path& working_folder);

}  // namespace quillet::app
