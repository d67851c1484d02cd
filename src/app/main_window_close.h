// Closing the main window, by the window manager's close or by its page's
// "Close to tray": while the tray icon shows, the window is hidden (the icon's
// menu brings it back); while it does not (neither a StatusNotifier host nor an
// X system tray runs), the window is minimised instead, since a hidden window
// could not be brought back.
#pragma once

#include <atomic>
#include <string_view>

#include "shell/app_handle.h"

namespace quillet::app {

class MainWindowClose {
 public:
  // Any thread; until it is called the icon counts as not shown.
  void set_tray_shown(bool shown) { tray_shown_ = shown; }
  // Whether a page's hide of the window labelled so is a minimise.
  bool hide_minimizes(std::string_view label) const;
  // The main window's event handler: a close request is prevented and the
  // window hidden or minimised (a failure is ignored); other events pass.
  void on_window_event(shell::AppHandle& app, shell::WindowEvent& event) const;

 private:
  std::atomic<bool> tray_shown_{false};
};

// The one of this process, which the set-up and the pages' built-in commands share.
MainWindowClose& main_window_close();

}  // namespace quillet::app
