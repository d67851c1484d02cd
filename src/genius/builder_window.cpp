/*
 * Opens the builder over the window the user is typing in and lets a worker wait until it has the
 * focus. Showing it first records the foreground window in the shared values, then places the
 * builder by that window's rectangle and its own outer size. The wait is a separate polling step,
 * meant to follow the showing.
 */
#include "genius/builder_window.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quillet::genius {
namespace {

constexpr shell::PhysicalSize kDefaultSize{500, 400};

// The centre of [low, high) less half the length, each half rounded toward zero.
std::int32_t centred(std::int32_t low, std::int32_t high, std::uint32_t length) {
  // Summed in 64 bits, as two 32-bit edges can overflow. From 0 to 1000 with length 401: 500 - 200
  // = 300. Edges left of the primary screen are negative, and the result may be too.
  const std::int64_t centre = (static_cast<std::int64_t>(low) + high) / 2;
  return static_cast<std::int32_t>(centre + static_cast<std::int64_t>(length) / -2);
}

}  // namespace

shell::PhysicalSize window_size_or_default(const core::Result<shell::PhysicalSize>& size) {
  return size ? *size : kDefaultSize;
}

shell::PhysicalPosition builder_position(platform::Rect foreground, shell::PhysicalSize builder) {
  return {centred(foreground.left, foreground.right, builder.width),
          centred(foreground.top, foreground.bottom, builder.height)};
}

void show_genius_builder(shell::AppHandle& app, platform::WindowSystem& windows,
                         keyboard::SharedValues& values) {
  values.genius_builder_open.store(true);
  // The builder is not shown yet: the window in front is the one typed in.
  const platform::WindowHandle foreground = windows.foreground_window();
  // Stored before the builder is looked up, so the value is replaced even when there is no builder
  // or no foreground window.
  values.genius_return_window.store(foreground);
  const std::shared_ptr<shell::AppWindow> builder = app.window(kGeniusBuilderLabel);
  if (!builder) return;
  if (const auto rect = foreground ? windows.window_rect(foreground) : std::nullopt) {
    const shell::PhysicalSize size = window_size_or_default(builder->outer_size());
    (void)builder->set_position(builder_position(*rect, size));
  } else {
    (void)builder->center();
  }
  (void)builder->show();
  (void)builder->set_focus();
}

bool wait_for_builder_focus(shell::AppHandle& app, core::Clock& clock,
                            std::chrono::milliseconds limit) {
  const std::shared_ptr<shell::AppWindow> builder = app.window(kGeniusBuilderLabel);
  if (!builder) return false;
  constexpr std::chrono::milliseconds step{10};
  // The focus is read before the limit is tested, so a zero limit still gets one look; 1000 ms
  // gives up to 101 looks and 100 sleeps. A failed read counts as not focused yet.
  for (std::chrono::milliseconds waited{0};; waited += step) {
    if (const core::Result<bool> focused = builder->is_focused(); focused && *focused) return true;
    if (waited >= limit) return false;
    clock.sleep(step);
  }
}

}  // namespace quillet::genius
