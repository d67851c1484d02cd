/*
 * Each batch method sends its checked requests first, keeping every cookie beside the combination
 * it stands for, and only then reads the outcomes, so a batch does not pay one round trip per
 * request. A grab counts as refused on an Access error alone, and the grab methods return those
 * refusals for the caller to act on. The object holds no record of the grabs made: the server has
 * them, and the caller must pass the same combinations again to release them. Requests go through
 * the XCB side of the Xlib display, so the grabs belong to the same client.
 */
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
  // Waits for the server if the outcome is not known yet, and gives null for success. The error is
  // allocated for us, so it is freed here on each path; free accepts null.
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  const bool access = error && error->error_code == XCB_ACCESS;
  std::free(error);
  return access;
}

// The pointer runs on while the keyboard freezes when the grab is triggered. No owner events: the
// key is reported to the grab window.
xcb_void_cookie_t grab_key(xcb_connection_t* c, Window window, const Grab& g) {
  return xcb_grab_key_checked(
      c, 0, static_cast<xcb_window_t>(window), static_cast<std::uint16_t>(g.modifiers),
      static_cast<xcb_keycode_t>(g.code), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
}

// The window's _NET_WM_PID, or 0.
std::uint32_t window_pid(xcb_connection_t* c, xcb_atom_t property, xcb_window_t window) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  std::uint32_t pid = 0;
  // A missing property has format 0, and one of another type comes back without value bytes, so
  // both end as pid 0.
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  }
  std::free(reply);
  return pid;
}

}  // namespace

PassiveGrabs::PassiveGrabs(Display* display) : display_(display) {}

std::set<Grab> PassiveGrabs::grab_keys(Window window, const std::vector<Grab>& grabs) {
  xcb_connection_t* c = XGetXCBConnection(display_);
  std::set<Grab> out;
  std::vector<std::pair<Grab, xcb_void_cookie_t>> sent;
  // Nothing is read until the whole batch is sent; checking inside this loop would cost a round
  // trip per grab.
  for (const Grab& g : grabs) sent.emplace_back(g, grab_key(c, window, g));
  std::vector<std::pair<Grab, xcb_void_cookie_t>> single;
  for (const auto& [g, cookie] : sent) {
    if (!refused(c, cookie)) continue;
    if (g.code != any_key) {
      out.insert(g);
      continue;
    }
    // A refused {any_key, m} becomes 248 requests, {8, m} to {255, m}. If just key 23 is held by
    // another client, the result has {23, m} and the other 247 grabs stand, so the result never
    // contains any_key.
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
    // The freeze is the reverse of the key grabs: the pointer stops and the keyboard runs on. A
    // refused grab is returned as given, without being broken up.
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

// Outcomes are read just to take the errors of vanished windows away from Xlib's handler. An
// ungrab with any_key covers every key code, so it also releases the single keys that grab_keys
// fell back to.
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

// The server handles requests in order, so each trial grab is gone before the next is tried. The
// release would also end a grab this client already has for the same key and modifiers, so ask
// before making the lasting ones.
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
    // A snapshot, bottom window first. A window may be gone by the time it is used.
    out.assign(children, children + count);
  }
  if (children) XFree(children);
  return out;
}

// The pid must not be 0, since window_pid gives 0 for a window without the property.
bool PassiveGrabs::shows_window_of(Window window, std::uint32_t pid) {
  xcb_connection_t* c = XGetXCBConnection(display_);
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "_NET_WM_PID"), nullptr);
  if (!atom) return false;
  const xcb_atom_t property = atom->atom;
  std::free(atom);
  const auto top = static_cast<xcb_window_t>(window);
  if (window_pid(c, property, top) == pid) return true;
  // A manager's frame holds the client's window as its child.
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr);
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  bool found = false;
  // Looks at direct children alone, one round trip each, and stops at the first match. The array
  // lies inside the reply, which is therefore freed after the loop.
  for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
    found = window_pid(c, property, children[i]) == pid;
  }
  std::free(tree);
  return found;
}

}  // namespace quillet::platform::x11
