// What a user does in Quillet's own windows in a desktop session, with
// xdotool: finding a window by its title, and adding a snippet through the
// main window's editor (clicks at the places its page puts "+ New Snippet",
// the abbreviation and content fields and "Save", in its 1000 x 700 window).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/desktop_session.h"

namespace quillet::testing_support {

// A place in a window, from its top-left corner.
struct WindowPlace {
  int x;
  int y;
};

class QuilletUser {
 public:
  explicit QuilletUser(const DesktopSession& session) : session_(session) {}

  // Runs xdotool with the arguments; whether it succeeded.
  bool xdotool(std::vector<std::string> args) const;
  // A shown top-level window with exactly this title, or 0.
  unsigned long shown_window(const std::string& title) const;
  // Waits until a window with the title is shown (or none is, for `shown`
  // false), at most `limit`.
  bool wait_for_window(const std::string& title, bool shown, std::chrono::milliseconds limit) const;
  // Waits until the window is the active one, at most `limit`.
  bool wait_for_activation(unsigned long window, std::chrono::milliseconds limit) const;
  // The window under the pointer, or 0.
  unsigned long pointer_window() const;
  // Types into the focused window, 80 ms from key to key.
  bool type(const std::string& text) const;
  // Makes the main window the active one; its X window, or 0.
  unsigned long activate_main_window() const;
  // The same in the main window.
  bool click_main_window(WindowPlace place, int button = 1) const;
  // Waits until the place in the window shows a primary button of the pages
  // (blue), at most 60 s.
  bool wait_for_primary_button(unsigned long window, WindowPlace place) const;
  // Adds the snippet in the main window's editor and saves it; true once the
  // store file (snippets.json) holds its abbreviation.
  bool add_snippet_in_main_window(const std::string& abbreviation, const std::string& content,
                                  const std::filesystem::path& store_file) const;
  // Fills a new snippet in the main window's editor without saving it.
  bool fill_new_snippet(const std::string& abbreviation, const std::string& content) const;
  // Clicks the mouse button at the place in the shown window with the title,
  // once the window has seen the pointer arrive there.
  bool click_in_window(const std::string& title, WindowPlace place, int button = 1) const;

 private:
  const DesktopSession& session_;
};

}  // namespace quillet::testing_support
