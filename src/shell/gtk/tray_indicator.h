// The tray icon as an AppIndicator (the desktop's StatusNotifier host shows
// it, or without one, the X system tray that AppIndicator falls back to): the
// image written to a PNG file of the indicator's own (AppIndicator
// takes icon files, not pixels), the tooltip as its title, and the menu with
// its items' clicks sent to the icon's menu handler. The host opens the menu on
// a click; a middle click activates the first item. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "core/result.h"
#include "shell/tray.h"

namespace quillet::shell::gtk {

class TrayIndicator {
 public:
  // Fails when the image cannot be written or the menu made.
  static core::Result<std::unique_ptr<TrayIndicator>> create(TrayIcon icon);
  ~TrayIndicator();
  TrayIndicator(const TrayIndicator&) = delete;
  TrayIndicator& operator=(const TrayIndicator&) = delete;

  // Whether the icon shows: a StatusNotifier host runs on the session bus, or
  // an X system tray on the display.
  TrayPresence presence() const;
  // Activates the menu item as a click on it would; false when there is none.
  bool activate(const std::string& id);
  // The file the icon's image was written to.
  const std::string& image_file() const;

 private:
  struct Parts;
  explicit TrayIndicator(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace quillet::shell::gtk
