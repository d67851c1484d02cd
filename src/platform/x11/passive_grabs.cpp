#include "platform/x11/passive_grabs.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace quillet::platform::x11 {
namespace {

constexpr std::uint32_t first_keycode = 8;
constexpr std::uint32_t last_keycode = 255;

// Whether the request was refused because another client holds its
// combination; other errors (a window that is gone) are dropped.
bool refused(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  const bool access = error && error->error_code == XCB_ACCESS;
  std::free(error);
  return access;
}

xcb_void_cookie_t grab_key(xcb_connection_t* c, Window window, const Grab& g) {
  return xcb_grab_key_checked(
      c, 0, static_cast<xcb_window_t>(window), static_cast<std::uint16_t>(g.modifiers),
      static_cast<xcb_keycode_t>(g.code), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
}

}  // namespace

PassiveGrabs::PassiveGrabs(Display* display) : display_(display) {}

std::set<Grab> PassiveGrabs::grab_keys(Window window, const std::vector<Grab>& grabs) {
  xcb_connection_t* c = XGetXCBConnection(display_);
  std::set<Grab> out;
  std::vector<std::pair<Grab, xcb_void_cookie_t>> sent;
  for (const Grab& g : grabs) sent.emplace_back(g, grab_key(c, window, g));
  std::vector<std::pair<Grab, xcb_void_cookie_t>> single;
  for (const auto& [g, cookie] : sent) {
    if (!refused(c, cookie)) continue;
    if (g.code != any_key) {
      out.insert(g);
      continue;
    }
    for (std::uint32_t code = first_keycode; code <= last_keycode; ++code) {
      const Grab one{code, g.modifiers};
      single.emplace_back(one, grab_key(c, window, one));
    }
  }
  for (const auto& [g, cookie] : single) {
    if (refused(c, cookie)) out.insert(g);
  }
  return out;
}

std::set<Grab> PassiveGrabs::grab_buttons(Window window, const std::vector<Grab>& grabs) {
  xcb_connection_t* c = XGetXCBConnection(display_);
  std::vector<std::pair<Grab, xcb_void_cookie_t>> sent;
  for (const Grab& g : grabs) {
    sent.emplace_back(
        g, xcb_grab_button_checked(c, 0, static_cast<xcb_window_t>(window),
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                                   XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                   static_cast<std::uint8_t>(g.code),
                                   static_cast<std::uint16_t>(g.modifiers)));
  }
  std::set<Grab> out;
  for (const auto& [g, cookie] : sent) {
    if (refused(c, cookie)) out.insert(g);
  }
  return out;
}

void PassiveGrabs::ungrab_keys(Window window, const std::vector<Grab>& grabs) {
  xcb_connection_t* c = XGetXCBConnection(display_);
  std::vector<xcb_void_cookie_t> sent;
  for (const Grab& g : grabs) {
    sent.push_back(xcb_ungrab_key_checked(c, static_cast<xcb_keycode_t>(g.code),
                                          static_cast<xcb_window_t>(window),
                                          static_cast<std::uint16_t>(g.modifiers)));
  }
  for (xcb_void_cookie_t cookie : sent) (void)refused(c, cookie);
}

void PassiveGrabs::ungrab_buttons(Window window, const std::vector<Grab>& grabs) {
  xcb_connection_t* c = XGetXCBConnection(display_);
  std::vector<xcb_void_cookie_t> sent;
  for (const Grab& g : grabs) {
    sent.push_back(xcb_ungrab_button_checked(c, static_cast<std::uint8_t>(g.code),
                                             static_cast<xcb_window_t>(window),
                                             static_cast<std::uint16_t>(g.modifiers)));
  }
  for (xcb_void_cookie_t cookie : sent) (void)refused(c, cookie);
}

std::set<std::uint32_t> PassiveGrabs::held_modifiers(Window window, std::uint32_t keycode,
                                                     const std::vector<std::uint32_t>& modifiers) {
  xcb_connection_t* c = XGetXCBConnection(display_);
  std::vector<std::pair<std::uint32_t, xcb_void_cookie_t>> sent;
  for (std::uint32_t m : modifiers) {
    sent.emplace_back(m, grab_key(c, window, Grab{keycode, m}));
    // Let go at once: a grab that got through is only a question.
    xcb_ungrab_key(c, static_cast<xcb_keycode_t>(keycode), static_cast<xcb_window_t>(window),
                   static_cast<std::uint16_t>(m));
  }
  std::set<std::uint32_t> out;
  for (const auto& [m, cookie] : sent) {
    if (refused(c, cookie)) out.insert(m);
  }
  return out;
}

std::vector<Window> PassiveGrabs::top_levels() {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    out.assign(children, children + count);
  }
  if (children) XFree(children);
  return out;
}

}  // namespace quillet::platform::x11
