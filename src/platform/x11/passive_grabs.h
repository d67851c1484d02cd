// Passive key and button grabs, made as XCB checked requests on the XCB side
// of one of our own connections: each request's outcome comes back to the
// request itself, whatever X error handler another library of the process has
// installed (GTK's drops the errors of displays it did not open, so a refused
// grab would read as made). The requests go out together and their answers
// are read in one pass.
//
// Another client's grab of a combination on the same window refuses ours
// (BadAccess): a window manager holds its shortcuts (Alt+Tab ...) on the
// root window. A grab of every key that is refused there is made key by key;
// a key refused with any modifiers is grabbed on every top-level window
// instead, where the manager's grabs do not meet ours, and the root's grab,
// which comes first, keeps the manager's combinations its. (Grabbing each
// remaining set of modifiers on the root would do the same, but the server
// checks each new grab against every grab of its window: thousands of them
// took seconds.) Which combinations of such a key are held is found by
// asking for each set of modifiers and letting go at once. Our own windows
// get no grabs: a press that a grab replays reaches a web view after the focus
// it took away came back, too late for the page (a Tab in the genius builder
// was lost so), and keys typed into them are ours to take anyway.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/x11/key_grabs.h"

namespace quillet::platform::x11 {

// Grab::code for every key.
inline constexpr std::uint32_t any_key = 0;

class PassiveGrabs {
 public:
  explicit PassiveGrabs(Display* display);

  // Grabs the keys on the window (the keyboard frozen until the press is
  // answered); the grabs that another client's refused, every key broken
  // up into single keys first.
  std::set<Grab> grab_keys(Window window, const std::vector<Grab>& grabs);
  // Grabs the buttons on the window (the pointer frozen until the press is
  // answered); the ones refused.
  std::set<Grab> grab_buttons(Window window, const std::vector<Grab>& grabs);
  void ungrab_keys(Window window, const std::vector<Grab>& grabs);
  void ungrab_buttons(Window window, const std::vector<Grab>& grabs);
  // The sets of modifiers (of those given) with which another client holds
  // the key on the window.
  std::set<std::uint32_t> held_modifiers(Window window, std::uint32_t keycode,
                                         const std::vector<std::uint32_t>& modifiers);
  // The root window's children: the top-level windows and the manager's frames.
  std::vector<Window> top_levels();
  // Whether the top-level window, or the window a manager's frame holds, is
  // one of the process's own (its _NET_WM_PID).
  bool shows_window_of(Window window, std::uint32_t pid);

 private:
  Display* display_;
};

}  // namespace quillet::platform::x11
