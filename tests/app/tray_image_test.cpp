// The tray image: icons/icon.png, then icons/32x32.png in the working folder,
// each only when it decodes, else the built-in 32 x 32 image.
#include "app/tray_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/temp_dir.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;

// QUILLET_FIXTURES has to be defined by the build as a string literal; without it this line does
// not compile.
const fs::path kFixtures = fs::path(QUILLET_FIXTURES) / "app";

TEST(TrayImageTest, FirstImageThatDecodes) {
  struct Case {
    const char* icon;      // fixture copied to icons/icon.png, or "broken", or null
    const char* fallback;  // the same for icons/32x32.png
    // The sizes 2, 3 and 32 differ, so the expected width alone tells which of the three sources
    // was used.
    std::uint32_t width;
  };
  const Case cases[] = {
      {"red_2x2.png", "green_3x3.png", 2},
      {"broken", "green_3x3.png", 3},
      {nullptr, "green_3x3.png", 3},
      {"broken", "broken", 32},
      {nullptr, nullptr, 32},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    fs::create_directories(dir.path() / "icons");
    // A null fixture leaves the file absent, while "broken" creates a file that exists but cannot
    // be decoded, so both reasons for moving on to the next image are covered.
    const auto place = [&](const char* fixture, const char* name) {
      if (fixture == nullptr) return;
      if (std::string_view(fixture) == "broken") {
        std::ofstream(dir.path() / "icons" / name) << "not a png";
      } else {
        fs::copy_file(kFixtures / fixture, dir.path() / "icons" / name);
      }
    };
    place(c.icon, "icon.png");
    place(c.fallback, "32x32.png");
    const core::Result<shell::RgbaImage> image = load_tray_image(dir.path());
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.width);
    // Four bytes per pixel without row padding: the 2 x 2 image must give 16 bytes.
    EXPECT_EQ(image->rgba.size(), std::size_t{c.width} * c.width * 4);
  }
}

TEST(TrayImageTest, DecodedPixelsAndRefusals) {
  const core::Result<shell::RgbaImage> red = [] {
    std::ifstream in(kFixtures / "red_2x2.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return decode_png(bytes);
  }();
  ASSERT_TRUE(red.ok());
  EXPECT_EQ(red->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                                  255, 0, 0, 255}));
  // Four bytes of the eight-byte PNG signature, so the input starts correctly but ends before any
  // header.
  const std::uint8_t truncated[] = {0x89, 'P', 'N', 'G'};
  EXPECT_FALSE(decode_png(truncated).ok());
  EXPECT_FALSE(decode_png({}).ok());
  EXPECT_TRUE(decode_png(builtin_tray_png()).ok());
}

}  // namespace
}  // namespace quillet::app
