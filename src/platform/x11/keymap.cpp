/*
 * Takes a snapshot of the server's keyboard mapping and answers what a key gives in a state and
 * which key gives a symbol. Loading reads the map through xkbcommon, and the modifier bits and
 * core symbol table through Xlib. Later queries use only that snapshot, except the match test,
 * which reads the core table again to compare. Queries by state build a short-lived xkbcommon
 * state each time, so no call affects the next. Going from a character to a key chains the
 * lookups: character to symbol, symbol to stroke, key code to virtual key.
 */
#include "platform/x11/keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace quillet::platform::x11 {
namespace {

// Core X key codes fit in one byte and start at 8.
constexpr int core_min_keycode = 8;
constexpr int core_max_keycode = 255;

struct StateDeleter {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using StatePtr = std::unique_ptr<xkb_state, StateDeleter>;

// The core symbols of every key, `per_key` each; empty when the server
// gives none.
std::vector<unsigned long> core_symbols(Display* display, int& per_key) {
  // Both bounds are inclusive, hence the + 1 below: codes 8 to 255 are 248 keys, and with 7
  // symbols each the copy holds 1736 entries.
  int min_keycode = 0;
  int max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  per_key = 0;
  KeySym* symbols = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode),
                                        max_keycode - min_keycode + 1, &per_key);
  if (!symbols) return {};
  std::vector<unsigned long> out(symbols, symbols + (max_keycode - min_keycode + 1) * per_key);
  XFree(symbols);
  return out;
}

// A state with the modifiers and group of a core event's state.
StatePtr state_for(xkb_keymap* keymap, ModifierState state) {
  StatePtr out(xkb_state_new(keymap));
  // The low eight bits go in as pressed modifiers, with nothing latched or locked, and the group
  // as the locked layout. Num Lock therefore counts as a pressed modifier, which has the same
  // effect on the symbol chosen.
  if (out) xkb_state_update_mask(out.get(), state & 0xFF, 0, 0, 0, 0, state_group(state));
  return out;
}

// The keys of each modifier bit, the key with `preferred` as its symbol first.
std::array<std::optional<KeyCode32>, 8> modifier_keys(Display* display) {
  std::array<std::optional<KeyCode32>, 8> out{};
  XModifierKeymap* map = XGetModifierMapping(display);
  // All eight entries then stay empty, as a single one does when no key is bound to its modifier.
  if (!map) return out;
  static constexpr KeySym preferred[8] = {XK_Shift_L, XK_Caps_Lock,       XK_Control_L,
                                          XK_Alt_L,   XK_Num_Lock,        NoSymbol,
                                          XK_Super_L, XK_ISO_Level3_Shift};
  for (int bit = 0; bit < 8; ++bit) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      // The map is eight rows of `max_keypermod` codes, with 0 for an unused slot: at 4 per row,
      // Control (bit 2) takes entries 8 to 11.
      const KeyCode code = map->modifiermap[bit * map->max_keypermod + i];
      if (code == 0) continue;
      // The first key found is the fallback; a key with the preferred symbol replaces it and ends
      // the search.
      if (!out[bit]) out[bit] = code;
      if (XkbKeycodeToKeysym(display, code, 0, 0) == preferred[bit]) {
        out[bit] = code;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return out;
}

}  // namespace

// Returns null when XKB, the context, the core keyboard or the keymap cannot be had; the
// destructor then releases what was already made. The display is borrowed and not kept.
std::unique_ptr<Keymap> Keymap::load(_XDisplay* display) {
  xcb_connection_t* connection = XGetXCBConnection(display);
  if (!xkb_x11_setup_xkb_extension(
          connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
    return nullptr;
  }
  std::unique_ptr<Keymap> out(new Keymap());
  // The keymap comes complete from the server, so the context needs no include paths or names from
  // the environment.
  out->context_ = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                                 XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (!out->context_) return nullptr;
  const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
  if (device < 0) return nullptr;
  out->keymap_ = xkb_x11_keymap_new_from_device(out->context_, connection, device,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!out->keymap_) return nullptr;
  out->modifier_keys_ = modifier_keys(display);
  // Each of these masks is 0 when no modifier carries the symbol, so later code tests for 0 before
  // relying on one.
  out->alt_mask_ = XkbKeysymToModifiers(display, XK_Alt_L);
  out->altgr_mask_ = XkbKeysymToModifiers(display, XK_ISO_Level3_Shift);
  out->num_lock_mask_ = XkbKeysymToModifiers(display, XK_Num_Lock);
  out->core_symbols_ = core_symbols(display, out->symbols_per_key_);
  return out;
}

bool Keymap::matches_server(_XDisplay* display) const {
  int per_key = 0;
  const std::vector<unsigned long> now = core_symbols(display, per_key);
  // Past this line both tables have the same shape, so one offset serves both. If both are empty
  // the loop makes no pass and they match.
  if (per_key != symbols_per_key_ || now.size() != core_symbols_.size()) return false;
  for (std::size_t first = 0; first < now.size(); first += static_cast<std::size_t>(per_key)) {
    const auto key = core_symbols_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto key_end = key + per_key;
    // A key that was empty at load is skipped, so giving a spare key a symbol leaves the snapshot
    // matching. A key that loses its symbols does count as a change.
    if (std::all_of(key, key_end, [](unsigned long symbol) { return symbol == NoSymbol; })) {
      continue;
    }
    if (!std::equal(key, key_end, now.begin() + static_cast<std::ptrdiff_t>(first))) return false;
  }
  return true;
}

Keymap::~Keymap() {
  // Either pointer is null when loading gave up part-way.
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

std::uint32_t Keymap::layout_for(KeyCode32 keycode, std::uint32_t group) const {
  const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, keycode);
  // The group wraps for each key by itself: group 3 on a key with 2 layouts is layout 1. A key
  // with none gets 0, which avoids a division by zero.
  return layouts == 0 ? 0 : group % layouts;
}

std::string Keymap::text(KeyCode32 keycode, ModifierState state) const {
  const StatePtr xkb = state_for(keymap_, state);
  if (!xkb) return {};
  // The first call only measures, without the terminator. For é it gives 2, so the buffer takes 3
  // bytes and is then cut back to 2.
  const int size = xkb_state_key_get_utf8(xkb.get(), keycode, nullptr, 0);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  xkb_state_key_get_utf8(xkb.get(), keycode, out.data(), out.size());
  out.resize(static_cast<std::size_t>(size));
  return out;
}

std::string Keymap::key_name(KeyCode32 keycode) const {
  const xkb_keysym_t* symbols = nullptr;
  // Asks for the first layout's unshifted symbol, whatever the current group; a key without one is
  // named by its number, such as "key 200".
  if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, 0, 0, &symbols) > 0) {
    char name[64];
    if (xkb_keysym_get_name(symbols[0], name, sizeof name) > 0) return name;
  }
  return "key " + std::to_string(keycode);
}

KeySymbol Keymap::symbol(KeyCode32 keycode, ModifierState state) const {
  const StatePtr xkb = state_for(keymap_, state);
  return xkb ? xkb_state_key_get_one_sym(xkb.get(), keycode) : KeySymbol{XKB_KEY_NoSymbol};
}

bool Keymap::dead_key(KeyCode32 keycode, ModifierState state) const {
  const KeySymbol given = symbol(keycode, state);
  return given >= XKB_KEY_dead_grave && given <= XKB_KEY_dead_greek;
}

std::optional<VirtualKey> Keymap::virtual_key(KeyCode32 keycode, ModifierState state) const {
  // Shift and AltGr are dropped, since they would change the symbol and with it the key: Shift+1
  // must still be the 1 key. Num Lock stays because it decides between keypad digits and
  // navigation.
  const StatePtr xkb =
      state_for(keymap_, (state & num_lock_mask_) | group_state(state_group(state)));
  if (xkb) {
    if (const xkb_keysym_t symbol = xkb_state_key_get_one_sym(xkb.get(), keycode);
        symbol != XKB_KEY_NoSymbol) {
      if (const std::optional<VirtualKey> key = virtual_key_for_symbol(symbol)) return key;
    }
  }
  // Reached when the symbol is not in the tables, as on a Cyrillic layout: the key named AD01 then
  // counts as Q by its place.
  if (const char* name = xkb_keymap_key_get_name(keymap_, keycode)) {
    return virtual_key_at_position(name);
  }
  return std::nullopt;
}

std::optional<KeyStroke> Keymap::find(KeySymbol symbol, std::uint32_t group) const {
  // A level that needs Caps Lock or Num Lock is passed over.
  const ModifierState unusable = LockMask | num_lock_mask_;
  std::optional<KeyStroke> best;
  xkb_level_index_t best_level = 0;
  for (KeyCode32 code = core_min_keycode; code <= core_max_keycode; ++code) {
    const xkb_layout_index_t layout = layout_for(code, group);
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, code, layout);
    // Only a lower level than the best so far makes a better key.
    for (xkb_level_index_t level = 0; level < levels && (!best || level < best_level); ++level) {
      const xkb_keysym_t* symbols = nullptr;
      const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, layout, level, &symbols);
      // A count of zero or less gives an empty range.
      const xkb_keysym_t* end = symbols + std::max(count, 0);
      if (std::find(symbols, end, symbol) == end) continue;
      // One level can be reached in several ways. A capital A usually has Shift and Caps Lock as
      // masks; the second is refused and Shift is taken.
      xkb_mod_mask_t masks[16];
      const std::size_t found =
          xkb_keymap_key_get_mods_for_level(keymap_, code, layout, level, masks, std::size(masks));
      const auto usable = std::find_if(masks, masks + found, [&](xkb_mod_mask_t mask) {
        // Bits above the low eight have no place in a core event's state, so such a mask cannot be
        // used.
        return (mask & unusable) == 0 && (mask & ~0xFFu) == 0;
      });
      // On equal levels the lowest key code stays, and once a level 0 key is found no further
      // level is looked at.
      if (usable != masks + found) {
        best = KeyStroke{code, *usable};
        best_level = level;
      }
    }
  }
  return best;
}

std::optional<KeyScan> Keymap::key_for_char(char32_t ch, std::uint32_t group) const {
  const xkb_keysym_t symbol = xkb_utf32_to_keysym(ch);
  if (symbol == XKB_KEY_NoSymbol) return std::nullopt;
  const std::optional<KeyStroke> stroke = find(symbol, group);
  if (!stroke) return std::nullopt;
  // Asked with the group alone, so the result names the key itself; the stroke's modifiers go into
  // the flags below.
  const std::optional<VirtualKey> key = virtual_key(stroke->keycode, group_state(group));
  if (!key) return std::nullopt;
  KeyScan scan{.key = *key};
  scan.shift = (stroke->modifiers & ShiftMask) != 0;
  const bool altgr = altgr_mask_ != 0 && (stroke->modifiers & altgr_mask_) != 0;
  // AltGr is reported as Ctrl and Alt together, as Windows does: @ on a German layout becomes Q
  // with both flags set.
  scan.ctrl = altgr || (stroke->modifiers & ControlMask) != 0;
  scan.alt = altgr || (alt_mask_ != 0 && (stroke->modifiers & alt_mask_) != 0);
  return scan;
}

std::vector<KeyCode32> Keymap::keys_without_symbols() const {
  std::vector<KeyCode32> out;
  for (KeyCode32 code = core_min_keycode; code <= core_max_keycode; ++code) {
    bool any = false;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, code);
    for (xkb_layout_index_t layout = 0; layout < layouts && !any; ++layout) {
      const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, code, layout);
      for (xkb_level_index_t level = 0; level < levels && !any; ++level) {
        const xkb_keysym_t* symbols = nullptr;
        // One symbol on any level of any layout ends both loops. A key with no layouts never
        // enters them and so counts as free of symbols.
        any = xkb_keymap_key_get_syms_by_level(keymap_, code, layout, level, &symbols) > 0;
      }
    }
    if (!any) out.push_back(code);
  }
  return out;
}

}  // namespace quillet::platform::x11
