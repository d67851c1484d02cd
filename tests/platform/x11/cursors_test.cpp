// System cursors replaced and restored on a real X server, seen through the
// cursor the server shows over a window.
#include <gtest/gtest.h>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_cursors.h"
#include "support/x_server.h"

// After the X headers of the connection.
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

namespace quillet::platform::x11 {
namespace {

struct Shown {
  std::string name;
  int width = 0;
  int height = 0;
  int hot_x = 0;
  int hot_y = 0;
  std::vector<std::uint32_t> pixels;
};

class X11CursorsTest : public testing_support::XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    client_ = X11Connection::open(display()).value();
    cursors_ = X11Cursors::open(display()).value();
  }

  // A window under the pointer showing the theme's cursor of that name, as a
  // toolkit would make it.
  void show_cursor_over_window(const char* name) {
    Display* d = client_->display();
    const Window window = XCreateSimpleWindow(d, client_->root(), 0, 0, 200, 200, 0, 0, 0);
    XDefineCursor(d, window, XcursorLibraryLoadCursor(d, name));
    XMapWindow(d, window);
    XWarpPointer(d, None, window, 0, 0, 0, 0, 50, 50);
    XSync(d, False);
  }

  Shown shown() {
    XFixesCursorImage* image = XFixesGetCursorImage(client_->display());
    Shown out{
        image->name ? image->name : "", image->width, image->height, image->xhot, image->yhot, {}};
    for (int i = 0; i < image->width * image->height; ++i) {
      out.pixels.push_back(static_cast<std::uint32_t>(image->pixels[i]));
    }
    XFree(image);
    return out;
  }

  std::unique_ptr<X11Connection> client_;
  std::unique_ptr<X11Cursors> cursors_;
};

TEST_F(X11CursorsTest, TheThemesCursorsLoadAsColourImages) {
  for (SystemCursorId id :
       {ocr::normal, ocr::ibeam, ocr::cross, ocr::sizeall, ocr::no, ocr::hand}) {
    const std::optional<CursorImage> image = cursors_->load(id);
    ASSERT_TRUE(image) << id << ": is a cursor theme installed?";
    ASSERT_TRUE(image->color);
    ASSERT_EQ(image->color->size(), static_cast<std::size_t>(image->width * image->height));
    const std::size_t row_bytes = static_cast<std::size_t>((image->width + 31) / 32) * 4;
    ASSERT_EQ(image->mask.size(), row_bytes * image->height);
    // The mask marks exactly the transparent pixels.
    for (std::int32_t y = 0; y < image->height; ++y) {
      for (std::int32_t x = 0; x < image->width; ++x) {
        const bool transparent = ((*image->color)[y * image->width + x] >> 24) == 0;
        const bool masked = (image->mask[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
        ASSERT_EQ(transparent, masked) << id << " at " << x << "," << y;
      }
    }
  }
  EXPECT_FALSE(cursors_->load(12345));
}

TEST_F(X11CursorsTest, AReplacedCursorShowsUntilTheCursorsAreRestored) {
  show_cursor_over_window("text");  // the name GTK asks for
  const Shown original = shown();
  EXPECT_EQ(original.name, "text");

  CursorImage red{.hot_x = 4, .hot_y = 5, .width = 8, .height = 8};
  red.color = std::vector<std::uint32_t>(64, 0xFFFF0000);
  (*red.color)[0] = 0x80FF0000;  // half transparent: shown premultiplied
  red.mask = std::vector<std::uint8_t>(8 * 4, 0);
  ASSERT_TRUE(cursors_->replace(ocr::ibeam, red));
  const Shown replaced = shown();
  EXPECT_EQ(replaced.width, 8);
  EXPECT_EQ(replaced.hot_x, 4);
  EXPECT_EQ(replaced.hot_y, 5);
  EXPECT_EQ(replaced.pixels[1], 0xFFFF0000u);
  EXPECT_EQ(replaced.pixels[0], 0x80800000u);

  ASSERT_TRUE(cursors_->restore_all());
  const Shown restored = shown();
  EXPECT_EQ(restored.width, original.width);
  EXPECT_EQ(restored.pixels, original.pixels);
  EXPECT_FALSE(cursors_->replace(12345, red));
}

TEST_F(X11CursorsTest, AMonochromeImageShowsItsAndAndXorBits) {
  show_cursor_over_window("left_ptr");
  // 1 x 4: AND 0 XOR 0 (black), AND 0 XOR 1 (white), AND 1 XOR 0 (clear),
  // AND 1 XOR 1 (inverted, shown half black); AND rows, then XOR rows.
  CursorImage mono{.hot_x = 0, .hot_y = 0, .width = 1, .height = 4};
  mono.mask = {0x00, 0, 0, 0, 0x00, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0,
               0x00, 0, 0, 0, 0x80, 0, 0, 0, 0x00, 0, 0, 0, 0x80, 0, 0, 0};
  ASSERT_TRUE(cursors_->replace(ocr::normal, mono));
  EXPECT_EQ(shown().pixels, (std::vector<std::uint32_t>{0xFF000000, 0xFFFFFFFF, 0, 0x80000000}));
  ASSERT_TRUE(cursors_->restore_all());
}

}  // namespace
}  // namespace quillet::platform::x11
