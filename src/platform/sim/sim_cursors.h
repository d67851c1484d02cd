// Simulated system cursors: the user's scheme (colour or monochrome images per
// cursor), the replacements set on top of it, a restore that drops them, and
// cursors that fail to load or to be replaced.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/system_cursors.h"

namespace quillet::platform::sim {

class SimCursors final : public SystemCursors {
 public:
  // Starts with a small colour image for each of the six cursors the desktop names.
  SimCursors();

  std::optional<CursorImage> load(SystemCursorId id) override;
  bool replace(SystemCursorId id, const CursorImage& image) override;
  bool restore_all() override;

  void set_scheme_cursor(SystemCursorId id, CursorImage image);
  void fail_load(SystemCursorId id, bool fail);
  void fail_replace(SystemCursorId id, bool fail);
  // The replacement in place for a cursor, if any.
  std::optional<CursorImage> replacement(SystemCursorId id) const;
  int restore_count() const;

 private:
  mutable std::mutex mutex_;
  std::map<SystemCursorId, CursorImage> scheme_;
  std::map<SystemCursorId, CursorImage> replaced_;
  std::set<SystemCursorId> failing_loads_;
  std::set<SystemCursorId> failing_replaces_;
  int restores_ = 0;
};

}  // namespace quillet::platform::sim
