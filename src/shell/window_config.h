// How the shell creates one window at start: its label and page, title, sizes
// in logical pixels, flags and icon. Every window is created hidden and
// without the desktop's frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/rgba_image.h"

namespace quillet::shell {

// An opaque colour, 8 bits a channel.
struct RgbColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

struct WindowConfig {
  std::string label{};
  // The page the window loads, e.g. "index.html".
  std::string page{};
  std::string title{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::uint32_t> min_width{};
  std::optional<std::uint32_t> min_height{};
  bool centered = false;
  bool resizable = true;
  bool minimizable = true;
  // Whether showing the window gives it the keyboard focus.
  bool takes_focus = true;
  bool transparent = false;
  // The colour the page paints behind its content. The window shows it where
  // its page paints nothing (in place of transparency on a screen that cannot
  // show a transparent window). None: the desktop's own window colour.
  std::optional<RgbColour> background{};
  bool always_on_top = false;
  bool in_taskbar = true;
  // A shadow around the frameless window, where the desktop composites.
  bool shadow = true;
  // The window's icon (taskbar, window switcher); none keeps the desktop's.
  std::shared_ptr<const RgbaImage> icon{};
};

}  // namespace quillet::shell
