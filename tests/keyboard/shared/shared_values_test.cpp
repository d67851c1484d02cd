/*
 * Checks that AtomicPoint starts at (0, 0) and gives back exactly the point last stored, with
 * negative coordinates and both ends of the int range.
 */
#include "keyboard/shared/shared_values.h"

#include <gtest/gtest.h>

#include <climits>

namespace quillet::keyboard {
namespace {

TEST(AtomicPoint, KeepsBothSignedCoordinates) {
  AtomicPoint point;
  EXPECT_EQ(point.load(), (platform::Point{0, 0}));
  // Mixed signs matter: if both halves are packed into one word, a negative one can spill its sign
  // bits into the other.
  for (const platform::Point p :
       {platform::Point{-1, -1}, platform::Point{-1920, 1080}, platform::Point{1080, -1920},
        platform::Point{INT_MIN, INT_MAX}, platform::Point{INT_MAX, INT_MIN}}) {
    point.store(p);
    EXPECT_EQ(point.load(), p) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace quillet::keyboard
