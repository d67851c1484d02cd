// The system cursors as plain pixel data: load one, replace one with new pixels,
// restore them all from the user's cursor scheme.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quillet::platform {

using SystemCursorId = std::uint32_t;

namespace ocr {
inline constexpr SystemCursorId normal = 32512;
inline constexpr SystemCursorId ibeam = 32513;
inline constexpr SystemCursorId cross = 32515;
inline constexpr SystemCursorId sizeall = 32646;
inline constexpr SystemCursorId no = 32648;
inline constexpr SystemCursorId hand = 32649;
}  // namespace ocr

// A cursor's icon information and bitmaps (ICONINFO with its bitmaps read out).
struct CursorImage {
  std::int32_t hot_x = 0;
  std::int32_t hot_y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // of the image; a monochrome mask holds 2 * height rows
  // 32-bit top-down pixels 0xAARRGGBB, width * height of them; absent for a
  // monochrome cursor.
  std::optional<std::vector<std::uint32_t>> color{};
  // 1-bit top-down mask, most significant bit first, rows padded to 4 bytes: the
  // AND rows (then, for a monochrome cursor, the XOR rows).
  std::vector<std::uint8_t> mask{};
  friend bool operator==(const CursorImage&, const CursorImage&) = default;
};

class SystemCursors {
 public:
  virtual ~SystemCursors() = default;

  // LoadCursorW + GetIconInfo and its bitmaps; nothing when a step fails.
  virtual std::optional<CursorImage> load(SystemCursorId id) = 0;
  // CreateIconIndirect (a cursor, not an icon) + SetSystemCursor; false on failure.
  virtual bool replace(SystemCursorId id, const CursorImage& image) = 0;
  // SystemParametersInfoW(SPI_SETCURSORS): reloads every system cursor.
  virtual bool restore_all() = 0;
};

}  // namespace quillet::platform
