// How the shell creates one window at start: its label and page, title, sizes
// in logical pixels and flags. Every window is created hidden and frameless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillet::shell {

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
  bool always_on_top = false;
  bool in_taskbar = true;
  bool shadow = true;
};

}  // namespace quillet::shell
