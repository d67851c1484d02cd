/*
 * Decodes PNG bytes with libpng's simplified API and picks the tray image by trying candidates in
 * order. A file that cannot be read or decoded is passed over without a report, its error text
 * dropped, and the built-in bytes come last.
 */
#include "app/tray_image.h"

#include <png.h>

#include <string>
#include <utility>
#include <vector>

#include "core/files.h"

namespace quillet::app {

core::Result<shell::RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return core::Error("PNG: " + message);
  }
  // Set between the two read calls: it makes libpng convert the pixels to 4 bytes each, and
  // PNG_IMAGE_SIZE below depends on it, so 32 x 32 gives 4096 bytes.
  image.format = PNG_FORMAT_RGBA;
  shell::RgbaImage decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr) == 0) {
    std::string message = image.message;
    png_image_free(&image);
    return core::Error("PNG: " + message);
  }
  return decoded;
}

core::Result<shell::RgbaImage> load_tray_image(const std::filesystem::path& working_folder) {
  for (const char* name : {"icons/icon.png", "icons/32x32.png"}) {
    core::Result<std::string> bytes = core::read_file(working_folder / name);
    if (!bytes) continue;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    if (core::Result<shell::RgbaImage> image = decode_png({data, bytes->size()})) return image;
  }
  if (core::Result<shell::RgbaImage> image = decode_png(builtin_tray_png())) return image;
  return core::Error("Failed to load tray icon");
}

}  // namespace quillet::app
