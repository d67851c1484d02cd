// The system cursors of an X display. A system cursor is a set of cursor names
// (the cursor font's name and the names toolkits ask the cursor theme for, such
// as "xterm" and "text" for the I-beam). Loading reads the theme's image of the
// first name the theme has; replacing gives every cursor of those names that
// exists now the new image (XFixes); restoring gives them the theme's images
// again (the cursor font's where the theme has none). Cursors made later by a
// program are not replaced.
#pragma once

#include <memory>
#include <string>

#include "platform/system_cursors.h"
#include "platform/system_error.h"

namespace quillet::platform::x11 {

class X11Cursors final : public SystemCursors {
 public:
  static SysResult<std::unique_ptr<X11Cursors>> open(const std::string& display_name);
  ~X11Cursors() override;

  std::optional<CursorImage> load(SystemCursorId id) override;
  bool replace(SystemCursorId id, const CursorImage& image) override;
  bool restore_all() override;

 private:
  struct Impl;
  explicit X11Cursors(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::platform::x11
