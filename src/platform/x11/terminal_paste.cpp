#include "platform/x11/terminal_paste.h"

#include <algorithm>
#include <cctype>

namespace quillet::platform::x11 {
namespace {

struct Terminal {
  std::string_view window_class;
  PasteKeys keys;
};

constexpr Terminal terminals[] = {
    // On the VTE widget: GNOME Terminal and Console, Tilix, Terminator, MATE
    // Terminal, the Xfce terminal, LXTerminal, Sakura, Guake, Tilda, ROXTerm.
    {"gnome-terminal", PasteKeys::ctrl_shift_v},
    {"gnome-terminal-server", PasteKeys::ctrl_shift_v},
    {"kgx", PasteKeys::ctrl_shift_v},
    {"tilix", PasteKeys::ctrl_shift_v},
    {"terminator", PasteKeys::ctrl_shift_v},
    {"mate-terminal", PasteKeys::ctrl_shift_v},
    {"xfce4-terminal", PasteKeys::ctrl_shift_v},
    {"lxterminal", PasteKeys::ctrl_shift_v},
    {"sakura", PasteKeys::ctrl_shift_v},
    {"guake", PasteKeys::ctrl_shift_v},
    {"tilda", PasteKeys::ctrl_shift_v},
    {"roxterm", PasteKeys::ctrl_shift_v},
    // KDE's and Qt's.
    {"konsole", PasteKeys::ctrl_shift_v},
    {"yakuake", PasteKeys::ctrl_shift_v},
    {"qterminal", PasteKeys::ctrl_shift_v},
    // Terminals of their own making.
    {"kitty", PasteKeys::ctrl_shift_v},
    {"alacritty", PasteKeys::ctrl_shift_v},
    {"org.wezfurlong.wezterm", PasteKeys::ctrl_shift_v},
    {"terminology", PasteKeys::ctrl_shift_v},
    {"st-256color", PasteKeys::ctrl_shift_v},
    // No key pastes the clipboard by default.
    {"xterm", PasteKeys::type_text},
    {"uxterm", PasteKeys::type_text},
    {"urxvt", PasteKeys::type_text},
    {"rxvt", PasteKeys::type_text},
};

bool same_without_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

PasteKeys paste_keys_of_class(std::string_view window_class) {
  for (const Terminal& terminal : terminals) {
    if (same_without_case(terminal.window_class, window_class)) return terminal.keys;
  }
  return PasteKeys::ctrl_v;
}

}  // namespace quillet::platform::x11
