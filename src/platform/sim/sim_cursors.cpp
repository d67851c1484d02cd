/*
 * Answers cursor loads from two layers: replacements first, then the user's scheme beneath them.
 * Replacing writes only to the upper layer, so restoring is just a matter of clearing it. The
 * injected failures are checked before either layer, and one mutex guards everything.
 */
#include "platform/sim/sim_cursors.h"

#include <utility>

namespace quillet::platform::sim {
namespace {

// A 4 x 4 opaque black cursor with a transparent corner.
CursorImage small_colour_cursor() {
  // Index 15 is row 3, column 3 of the 4-wide image. The mask has 4 bytes per row, so byte 12
  // starts row 3 and 0x10 is its fourth bit from the top: the same pixel.
  CursorImage image{.hot_x = 1, .hot_y = 1, .width = 4, .height = 4};
  image.color = std::vector<std::uint32_t>(16, 0xFF000000);
  (*image.color)[15] = 0;
  image.mask = std::vector<std::uint8_t>(16, 0);
  image.mask[12] = 0x10;
  return image;
}

}  // namespace

SimCursors::SimCursors() {
  for (SystemCursorId id :
       {ocr::normal, ocr::ibeam, ocr::cross, ocr::sizeall, ocr::no, ocr::hand}) {
    scheme_[id] = small_colour_cursor();
  }
}

std::optional<CursorImage> SimCursors::load(SystemCursorId id) {
  std::lock_guard lock(mutex_);
  // Comes first, so a cursor that already has a replacement fails to load too.
  if (failing_loads_.contains(id)) return std::nullopt;
  if (const auto found = replaced_.find(id); found != replaced_.end()) return found->second;
  if (const auto found = scheme_.find(id); found != scheme_.end()) return found->second;
  return std::nullopt;
}

bool SimCursors::replace(SystemCursorId id, const CursorImage& image) {
  std::lock_guard lock(mutex_);
  // Only a cursor present in the scheme can be replaced.
  if (failing_replaces_.contains(id) || !scheme_.contains(id)) return false;
  replaced_[id] = image;
  return true;
}

bool SimCursors::restore_all() {
  std::lock_guard lock(mutex_);
  replaced_.clear();
  ++restores_;
  return true;
}

void SimCursors::set_scheme_cursor(SystemCursorId id, CursorImage image) {
  std::lock_guard lock(mutex_);
  scheme_[id] = std::move(image);
}

void SimCursors::fail_load(SystemCursorId id, bool fail) {
  std::lock_guard lock(mutex_);
  if (fail) {
    failing_loads_.insert(id);
  } else {
    failing_loads_.erase(id);
  }
}

void SimCursors::fail_replace(SystemCursorId id, bool fail) {
  std::lock_guard lock(mutex_);
  if (fail) {
    failing_replaces_.insert(id);
  } else {
    failing_replaces_.erase(id);
  }
}

std::optional<CursorImage> SimCursors::replacement(SystemCursorId id) const {
  std::lock_guard lock(mutex_);
  const auto found = replaced_.find(id);
  if (found == replaced_.end()) return std::nullopt;
  return found->second;
}

int SimCursors::restore_count() const {
  std::lock_guard lock(mutex_);
  return restores_;
}

}  // namespace quillet::platform::sim
