/*
 * Reads cursor images from the theme and puts images in the place of the display's named cursors.
 * Images outside are straight ARGB with a 1-bit mask, while Xcursor's are premultiplied, so `load`
 * converts one way and `replace`, through `pixels_of`, the other. Both `replace` and `restore_all`
 * make a fresh cursor for each name and give it to `Impl::change`, with an `ErrorTrap` around the
 * requests. All three operations hold the mutex throughout, because they share one connection.
 */
#include "platform/x11/x11_cursors.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <span>
#include <string_view>

#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {
namespace {

// A shorter list ends at its first null; a full one, such as the hand's, ends with the array, so
// loops must stop at both.
struct CursorNames {
  SystemCursorId id;
  // The cursor font's name first.
  std::array<const char*, 5> names;
};

// The order counts: `load` takes the first name that the theme has, and `restore_all` falls back
// on the first name of the row.
constexpr std::array cursor_names{
    CursorNames{ocr::normal, {"left_ptr", "default", "arrow", "top_left_arrow", nullptr}},
    CursorNames{ocr::ibeam, {"xterm", "text", "ibeam", nullptr, nullptr}},
    CursorNames{ocr::cross, {"crosshair", "cross", "tcross", nullptr, nullptr}},
    CursorNames{ocr::sizeall, {"fleur", "move", "all-scroll", "size_all", nullptr}},
    CursorNames{ocr::no, {"circle", "not-allowed", "crossed_circle", "forbidden", nullptr}},
    CursorNames{ocr::hand, {"hand2", "pointer", "hand1", "hand", "pointing_hand"}},
};

const CursorNames* names_of(SystemCursorId id) {
  for (const CursorNames& entry : cursor_names) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// Rows are padded to 32 bits: a width of 32 takes 4 bytes and a width of 33 takes 8.
std::size_t mask_row_bytes(std::int32_t width) {
  return static_cast<std::size_t>((width + 31) / 32) * 4;
}

// A bit of a 1-bit mask, most significant bit first; `beyond` past its data.
bool mask_bit(const std::vector<std::uint8_t>& mask, std::size_t row_bytes, std::int32_t x,
              std::int32_t row, bool beyond) {
  const std::size_t at =
      static_cast<std::size_t>(row) * row_bytes + static_cast<std::size_t>(x / 8);
  if (at >= mask.size()) return beyond;
  // For x = 10 this is the row's byte 1, shifted right by 5.
  return (mask[at] >> (7 - x % 8)) & 1;
}

// Straight 0xAARRGGBB to the premultiplied form X cursors hold, and back.
std::uint32_t premultiplied(std::uint32_t pixel) {
  // 0x80FF0000 becomes 0x80800000, since 255 * 128 / 255 is 128. The division rounds down, so a
  // channel of 100 at this alpha becomes 50 and comes back from `straight` as 99.
  const std::uint32_t a = pixel >> 24;
  const auto scale = [&](int shift) { return (((pixel >> shift) & 0xFF) * a / 255) << shift; };
  return (a << 24) | scale(16) | scale(8) | scale(0);
}
std::uint32_t straight(std::uint32_t pixel) {
  const std::uint32_t a = pixel >> 24;
  // Without alpha the colour is lost, and the division below would be by zero.
  if (a == 0) return 0;
  const auto scale = [&](int shift) {
    // A channel greater than its alpha would give more than 255 and spill into the next channel,
    // hence the limit.
    return std::min<std::uint32_t>(255, ((pixel >> shift) & 0xFF) * 255 / a) << shift;
  };
  return (a << 24) | scale(16) | scale(8) | scale(0);
}

// The pixels of an image: its colour pixels (opaque where the mask says so when
// they carry no alpha at all), or those of its monochrome mask.
std::vector<std::uint32_t> pixels_of(const CursorImage& image) {
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  const std::size_t row_bytes = mask_row_bytes(image.width);
  std::vector<std::uint32_t> out(count, 0);
  // A colour image with too few pixels is not read at all; the mask is used instead.
  if (image.color && image.color->size() >= count) {
    bool any_alpha = false;
    // One pixel with some alpha is enough for the whole image's alpha to be taken as it is and the
    // mask to be ignored.
    for (std::size_t i = 0; i < count; ++i) any_alpha |= ((*image.color)[i] >> 24) != 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
      for (std::int32_t x = 0; x < image.width; ++x) {
        std::uint32_t pixel = (*image.color)[static_cast<std::size_t>(y) * image.width + x];
        // A mask bit that is set or missing leaves the alpha at 0, and premultiplying then makes
        // the pixel fully transparent.
        if (!any_alpha && !mask_bit(image.mask, row_bytes, x, y, true)) pixel |= 0xFF000000;
        out[static_cast<std::size_t>(y) * image.width + x] = premultiplied(pixel);
      }
    }
    return out;
  }
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      // The AND rows, then the XOR rows; missing bits count as AND 1 and XOR 0.
      const bool and_bit = mask_bit(image.mask, row_bytes, x, y, true);
      // The XOR rows begin after `height` AND rows: at 32 by 32 pixels, from byte 128 on.
      const bool xor_bit = mask_bit(image.mask, row_bytes, x, y + image.height, false);
      std::uint32_t pixel = 0;
      // AND 0 gives opaque white or black by the XOR bit; AND 1 with XOR 0 stays transparent.
      if (!and_bit) pixel = xor_bit ? 0xFFFFFFFF : 0xFF000000;
      if (and_bit && xor_bit) pixel = 0x80000000;  // inverted screen: half black
      out[static_cast<std::size_t>(y) * image.width + x] = premultiplied(pixel);
    }
  }
  return out;
}

}  // namespace

// `display` and `change` take no lock themselves: the caller must hold `mutex`.
struct X11Cursors::Impl {
  std::mutex mutex;
  std::unique_ptr<X11Connection> connection;

  Display* display() const { return connection->display(); }

  // Puts `cursor` in the place of every cursor called `name`, under that name,
  // so that a later change finds it again; the cursor is freed.
  void change(Cursor cursor, const char* name) {
    XFixesSetCursorName(display(), cursor, name);
    XFixesChangeCursorByName(display(), cursor, name);
    // This gives up only our id; the server keeps the cursor for as long as windows use it.
    XFreeCursor(display(), cursor);
  }
};

X11Cursors::X11Cursors(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Cursors::~X11Cursors() = default;

SysResult<std::unique_ptr<X11Cursors>> X11Cursors::open(const std::string& display_name) {
  SysResult<std::unique_ptr<X11Connection>> connection = X11Connection::open(display_name);
  if (!connection) return connection.error();
  int event_base = 0;
  int error_base = 0;
  if (!XFixesQueryExtension(connection.value()->display(), &event_base, &error_base)) {
    return SystemError{error_not_found, "The X server has no XFIXES extension"};
  }
  auto impl = std::make_unique<Impl>();
  impl->connection = std::move(connection).value();
  return std::unique_ptr<X11Cursors>(new X11Cursors(std::move(impl)));
}

std::optional<CursorImage> X11Cursors::load(SystemCursorId id) {
  const CursorNames* entry = names_of(id);
  if (!entry) return std::nullopt;
  std::lock_guard lock(impl_->mutex);
  Display* d = impl_->display();
  // The string belongs to Xcursor's data for the display and must not be freed here.
  const char* theme = XcursorGetTheme(d);
  const int size = XcursorGetDefaultSize(d);
  for (const char* name : entry->names) {
    if (!name) break;
    XcursorImage* loaded = XcursorLibraryLoadImage(name, theme, size);
    if (!loaded) continue;
    CursorImage image{.hot_x = static_cast<std::int32_t>(loaded->xhot),
                      .hot_y = static_cast<std::int32_t>(loaded->yhot),
                      .width = static_cast<std::int32_t>(loaded->width),
                      .height = static_cast<std::int32_t>(loaded->height)};
    const std::size_t row_bytes = mask_row_bytes(image.width);
    image.color.emplace();
    // The mask gets AND rows only. `pixels_of` reads missing XOR bits as 0, so a loaded image can
    // be passed to `replace`.
    image.mask.assign(row_bytes * image.height, 0);
    for (std::int32_t y = 0; y < image.height; ++y) {
      for (std::int32_t x = 0; x < image.width; ++x) {
        const std::uint32_t pixel = loaded->pixels[static_cast<std::size_t>(y) * image.width + x];
        image.color->push_back(straight(pixel));
        // Only full transparency sets a mask bit; a half transparent pixel counts as drawn, and
        // its alpha stays in the colour pixels.
        if ((pixel >> 24) == 0) {
          image.mask[static_cast<std::size_t>(y) * row_bytes + x / 8] |=
              static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
    XcursorImageDestroy(loaded);
    return image;
  }
  return std::nullopt;
}

bool X11Cursors::replace(SystemCursorId id, const CursorImage& image) {
  const CursorNames* entry = names_of(id);
  if (!entry || image.width <= 0 || image.height <= 0) return false;
  std::lock_guard lock(impl_->mutex);
  Display* d = impl_->display();
  XcursorImage* made = XcursorImageCreate(image.width, image.height);
  if (!made) return false;
  // The size check above matters here too: with a width of 0 the upper bound would be -1, below
  // the lower one, which std::clamp does not allow.
  made->xhot = static_cast<XcursorDim>(std::clamp(image.hot_x, 0, image.width - 1));
  made->yhot = static_cast<XcursorDim>(std::clamp(image.hot_y, 0, image.height - 1));
  const std::vector<std::uint32_t> pixels = pixels_of(image);
  std::copy(pixels.begin(), pixels.end(), made->pixels);
  ErrorTrap trap(d);
  bool made_all = true;
  for (const char* name : entry->names) {
    if (!name) break;
    // Each name needs a cursor of its own, because `change` names it and then frees it.
    const Cursor cursor = XcursorImageLoadCursor(d, made);
    // A failure does not stop the loop, so false can also mean that some of the names were
    // changed.
    made_all = made_all && cursor != None;
    if (cursor != None) impl_->change(cursor, name);
  }
  XcursorImageDestroy(made);
  // `failed` waits for the server, so on true the changes have already been carried out.
  return made_all && !trap.failed();
}

bool X11Cursors::restore_all() {
  std::lock_guard lock(impl_->mutex);
  Display* d = impl_->display();
  ErrorTrap trap(d);
  for (const CursorNames& entry : cursor_names) {
    for (const char* name : entry.names) {
      if (!name) break;
      Cursor cursor = XcursorLibraryLoadCursor(d, name);
      // If "text" cannot be loaded, for example, cursors of that name get the image of "xterm" but
      // keep their own name.
      if (cursor == None) cursor = XcursorLibraryLoadCursor(d, entry.names[0]);
      // A name for which nothing could be loaded is skipped and does not make the result false;
      // only request errors do.
      if (cursor != None) impl_->change(cursor, name);
    }
  }
  return !trap.failed();
}

}  // namespace quillet::platform::x11
