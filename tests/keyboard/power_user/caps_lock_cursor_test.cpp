/*
 * Checks how the red Caps Lock cursors are drawn and when the system cursors are swapped for them.
 * The image tests call plain functions on pixels and masks. The others run a CapsLockCursor on a
 * simulated desktop: they toggle Caps Lock or change a setting, call an update, start or exit
 * step, and look at the cursors. Two records go with a replacement: a flag in the shared values,
 * which lasts for one run, and a mark file, which a later run can still find.
 */
#include "keyboard/power_user/caps_lock_cursor.h"

#include <gtest/gtest.h>

#include "keyboard/power_user/cursor_images.h"
#include "keyboard/support/power_user_fixture.h"

namespace quillet::keyboard {
namespace {

namespace ocr = platform::ocr;
namespace vk = platform::vk;
using platform::CursorImage;

// Rows lie one after another, so (13, 4) in a 32-pixel-wide image is index 4 * 32 + 13 = 141. The
// image must have colours; a monochrome cursor has none.
std::uint32_t pixel(const CursorImage& image, int x, int y) {
  return image.color->at(static_cast<std::size_t>(y * image.width + x));
}
// Fits images whose mask rows take 4 bytes, that is up to 32 pixels wide. The leftmost pixel is
// the highest bit of its byte: (13, 4) is in byte 4 * 4 + 1 = 17, shifted right by 7 - 5 = 2.
bool mask_set(const CursorImage& image, int x, int y) {
  return (image.mask.at(static_cast<std::size_t>(y * 4 + x / 8)) >> (7 - x % 8)) & 1;
}

TEST(CursorImagesTest, TheRedIBeam) {
  const CursorImage beam = red_ibeam();
  EXPECT_EQ(beam.width, 32);
  EXPECT_EQ(beam.height, 32);
  EXPECT_EQ(beam.hot_x, 16);
  EXPECT_EQ(beam.hot_y, 16);
  ASSERT_EQ(beam.color->size(), 1024u);
  ASSERT_EQ(beam.mask.size(), 128u);
  const struct {
    int x, y;
    std::uint32_t color;
  } cases[] = {
      {13, 4, kBrightRed},  {19, 4, kBrightRed}, {16, 27, kBrightRed}, {13, 5, kDarkRed},
      {19, 26, kDarkRed},   {16, 5, kBrightRed}, {16, 26, kBrightRed}, {15, 16, kDarkRed},
      {16, 16, kBrightRed}, {17, 16, kDarkRed},  {13, 6, kDarkRed},    {19, 6, kDarkRed},
      {13, 25, kDarkRed},   {19, 25, kDarkRed},  {12, 4, 0},           {20, 4, 0},
      {14, 6, 0},           {16, 3, 0},          {16, 28, 0},          {14, 16, 0},
      {18, 16, 0},          {0, 0, 0},           {31, 31, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pixel(beam, c.x, c.y), c.color) << c.x << "," << c.y;
    // The mask bit must be 1 exactly where nothing is drawn.
    EXPECT_EQ(mask_set(beam, c.x, c.y), c.color == 0) << c.x << "," << c.y;
  }
  int drawn = 0;
  for (std::uint32_t p : *beam.color) drawn += p != 0;
  // Rows 4, 5, 26 and 27 are 7 pixels wide (x 13 to 19), the 20 stem rows between them 3 wide (x
  // 15 to 17), and 4 single pixels sit at x 13 and 19 in rows 6 and 25: 92 in all. The count
  // catches stray pixels that the table misses.
  EXPECT_EQ(drawn, 4 * 7 + 20 * 3 + 4);
}

TEST(CursorImagesTest, TintOfColourPixels) {
  const struct {
    std::uint32_t in, out;
  } cases[] = {
      {0xFF000000, 0xFFC80000},  // black: red 200
      {0xFFFFFFFF, 0xFFFF7F7F},  // white: red 255, green and blue halved
      {0x80376420, 0x80FF3210},  // red 55 is the most that adds
      {0x40100203, 0x40D80101},  // alpha kept
      {0x00FFFFFF, 0x00FFFFFF},  // transparent pixels stay
      {0x00000000, 0x00000000},
  };
  // Red gains 200 and stops at 255; green and blue are halved with the remainder dropped.
  // 0x40100203 has red 16 + 200 = 216 (0xD8), green 2 / 2 = 1 and blue 3 / 2 = 1.
  for (const auto& c : cases) EXPECT_EQ(tint_pixel(c.in), c.out) << std::hex << c.in;
}

TEST(CursorImagesTest, MonochromeCursorsGetAColourImageFromTheirMasks) {
  // 2 x 2 pixels: AND rows then XOR rows, 4 bytes per row.
  CursorImage mono{.hot_x = 0, .hot_y = 0, .width = 2, .height = 2};
  mono.mask = {0b00'000000, 0, 0, 0, 0b11'000000, 0, 0, 0,   // AND: 0 0 / 1 1
               0b01'000000, 0, 0, 0, 0b01'000000, 0, 0, 0};  // XOR: 0 1 / 0 1
  const CursorImage copy = tinted_copy(mono);
  EXPECT_EQ(*copy.color, (std::vector<std::uint32_t>{0xFF000080, 0xFF0000FF, 0, 0x80FF0000}));
  EXPECT_EQ(copy.mask, mono.mask);
  EXPECT_EQ(copy.hot_x, 0);

  // Missing rows count as AND 1, XOR 0: transparent.
  EXPECT_EQ(monochrome_colors({0, 0, 0, 0}, 2, 2),
            (std::vector<std::uint32_t>{0xFF000080, 0xFF000080, 0, 0}));
  // A 33-pixel-wide row takes 8 bytes.
  std::vector<std::uint8_t> wide(16, 0xFF);
  wide[4] = 0x7F;  // pixel 32 of the AND row
  EXPECT_EQ(monochrome_colors(wide, 33, 1).at(32), 0xFF0000FF);
}

TEST(CursorImagesTest, ColourCursorsAreTintedWholeWithTheirMaskKept) {
  CursorImage colour{.hot_x = 3, .hot_y = 4, .width = 2, .height = 1};
  colour.color = std::vector<std::uint32_t>{0xFF000000, 0};
  colour.mask = {0x40, 0, 0, 0};
  const CursorImage copy = tinted_copy(colour);
  EXPECT_EQ(*copy.color, (std::vector<std::uint32_t>{0xFFC80000, 0}));
  EXPECT_EQ(copy.mask, colour.mask);
  EXPECT_EQ(copy.hot_x, 3);
  EXPECT_EQ(copy.hot_y, 4);
}

class CapsLockCursorTest : public testing_support::PowerUserFixture {
 public:
  // The cursor member is built before this body runs, so both settings change under an existing
  // object; update_caps_lock_cursor has to read them when it is called.
  CapsLockCursorTest() {
    change_settings([](storage::Settings& s) {
      s.power_user_enabled = true;
      s.caps_lock_as_enter = true;
    });
  }
  std::filesystem::path mark() const { return store.file("cursors-replaced"); }
  void caps_lock() { desktop.tap(vk::capital); }
  bool replaced(platform::SystemCursorId id) {
    return desktop.sim_cursors().replacement(id).has_value();
  }

  CapsLockCursor cursor{
      {desktop.cursors(), desktop.input(), *store.storage, clock(), values, mark()}};
};

TEST_F(CapsLockCursorTest, CapsLockOnReplacesTheCursorsAndOffRestoresThem) {
  cursor.update_caps_lock_cursor();
  EXPECT_FALSE(values.caps_cursor_replaced.load());
  EXPECT_FALSE(std::filesystem::exists(mark()));

  caps_lock();
  cursor.update_caps_lock_cursor();
  EXPECT_TRUE(values.caps_cursor_replaced.load());
  EXPECT_TRUE(std::filesystem::exists(mark()));
  EXPECT_EQ(desktop.sim_cursors().replacement(ocr::ibeam), red_ibeam());
  // Taken from a new simulation, which holds no replacements. Its normal cursor serves for all
  // five ids, so the test relies on the simulated scheme starting with the same image for them.
  const CursorImage scheme = *platform::sim::SimCursors().load(ocr::normal);
  for (auto id : {ocr::normal, ocr::hand, ocr::cross, ocr::sizeall, ocr::no}) {
    EXPECT_EQ(desktop.sim_cursors().replacement(id), tinted_copy(scheme)) << id;
  }
  // Nothing changes while the state stays.
  cursor.update_caps_lock_cursor();
  EXPECT_EQ(desktop.sim_cursors().restore_count(), 0);

  caps_lock();
  cursor.update_caps_lock_cursor();
  EXPECT_FALSE(values.caps_cursor_replaced.load());
  EXPECT_FALSE(replaced(ocr::ibeam));
  EXPECT_EQ(desktop.sim_cursors().restore_count(), 1);
  EXPECT_FALSE(std::filesystem::exists(mark()));
}

TEST_F(CapsLockCursorTest, ASettingOffRestoresAndReplacesNothing) {
  caps_lock();
  cursor.update_caps_lock_cursor();
  change_settings([](storage::Settings& s) { s.caps_lock_as_enter = false; });
  cursor.update_caps_lock_cursor();
  EXPECT_FALSE(values.caps_cursor_replaced.load());
  EXPECT_FALSE(replaced(ocr::normal));
  change_settings([](storage::Settings& s) {
    s.caps_lock_as_enter = true;
    s.power_user_enabled = false;
  });
  // Now the other setting is off. The update before has already put the cursors back, so this one
  // has nothing to undo and the restore count stays at 1.
  cursor.update_caps_lock_cursor();
  EXPECT_FALSE(replaced(ocr::ibeam));
  EXPECT_EQ(desktop.sim_cursors().restore_count(), 1);
}

TEST_F(CapsLockCursorTest, AFailingCursorIsSkippedAndTheRestReplaced) {
  CursorImage mono{.hot_x = 0, .hot_y = 0, .width = 1, .height = 1};
  // One AND row, then one XOR row: the single pixel has AND 0 and XOR 1, which gives the
  // 0xFF0000FF expected below.
  mono.mask = {0, 0, 0, 0, 0x80, 0, 0, 0};
  desktop.sim_cursors().set_scheme_cursor(ocr::normal, mono);
  desktop.sim_cursors().fail_load(ocr::hand, true);
  // The hand cursor cannot be loaded and the cross cannot be set. Neither failure may stop the
  // other cursors, and the flag must still be set so that those get restored later.
  desktop.sim_cursors().fail_replace(ocr::cross, true);
  caps_lock();
  cursor.update_caps_lock_cursor();
  EXPECT_TRUE(values.caps_cursor_replaced.load());
  EXPECT_EQ(desktop.sim_cursors().replacement(ocr::normal)->color,
            (std::vector<std::uint32_t>{0xFF0000FF}));
  EXPECT_FALSE(replaced(ocr::hand));
  EXPECT_FALSE(replaced(ocr::cross));
  EXPECT_TRUE(replaced(ocr::sizeall));
  EXPECT_TRUE(replaced(ocr::no));
}

TEST_F(CapsLockCursorTest, TheStartUpWorkerWaitsHalfASecond) {
  caps_lock();
  cursor.init_caps_lock_indicator();
  EXPECT_EQ(clock().slept(), std::chrono::milliseconds(500));
  EXPECT_TRUE(replaced(ocr::ibeam));
}

// Red cursors must not outlive the program.
TEST_F(CapsLockCursorTest, TheRestoreStepAtExitRestoresOnlyReplacedCursors) {
  cursor.restore_at_exit();
  EXPECT_EQ(desktop.sim_cursors().restore_count(), 0);
  caps_lock();
  cursor.update_caps_lock_cursor();
  cursor.restore_at_exit();
  EXPECT_FALSE(replaced(ocr::ibeam));
  EXPECT_FALSE(values.caps_cursor_replaced.load());
  EXPECT_FALSE(std::filesystem::exists(mark()));
  EXPECT_EQ(desktop.sim_cursors().restore_count(), 1);
}

TEST_F(CapsLockCursorTest, AMarkLeftByACrashRestoresTheCursorsAtTheNextStart) {
  caps_lock();
  cursor.update_caps_lock_cursor();
  // The program is killed here; the next run starts with fresh values.
  SharedValues next_run;
  // Same desktop and mark path, but values whose flag was never set: the mark file alone can tell
  // this object that the cursors are still red.
  CapsLockCursor next{
      {desktop.cursors(), desktop.input(), *store.storage, clock(), next_run, mark()}};
  EXPECT_TRUE(next.recover_at_start());
  EXPECT_FALSE(replaced(ocr::ibeam));
  EXPECT_FALSE(std::filesystem::exists(mark()));
  EXPECT_EQ(log.err_lines(),
            std::vector<std::string>{
                "[PowerUser] Restoring the system cursors that an earlier run left replaced"});
  // The first recovery removed the mark, so a second one finds nothing to restore.
  EXPECT_FALSE(next.recover_at_start());
  EXPECT_EQ(desktop.sim_cursors().restore_count(), 1);
}

TEST_F(CapsLockCursorTest, AMarkThatCannotBeWrittenStillReplacesTheCursors) {
  // The mark's parent is going to be an ordinary file, so writing the mark fails. Making that file
  // after the object is early enough, because the mark is written when the cursors are replaced.
  CapsLockCursor blocked{{desktop.cursors(), desktop.input(), *store.storage, clock(), values,
                          store.file("blocker") / "mark"}};
  store.write("blocker", "a file where the folder should be");
  caps_lock();
  blocked.update_caps_lock_cursor();
  EXPECT_TRUE(replaced(ocr::ibeam));
  ASSERT_EQ(log.err_lines().size(), 1u);
  EXPECT_EQ(log.err_lines()[0].rfind("[PowerUser] Failed to write the cursor mark: ", 0), 0u);
}

}  // namespace
}  // namespace quillet::keyboard
