// The genius builder window ("genius-builder"): shown centred on the window
// the user is typing in, so the form opens over the application it fills.
// Showing it remembers that window; the completion types there and nowhere
// else (see genius_completion.h).
#pragma once

#include <chrono>
#include <string_view>

#include "core/clock.h"
#include "core/result.h"
#include "keyboard/shared/shared_values.h"
#include "platform/geometry.h"
#include "platform/window_system.h"
#include "shell/app_handle.h"
#include "shell/geometry.h"

namespace quillet::genius {

inline constexpr std::string_view kGeniusBuilderLabel = "genius-builder";

// The window's size, or 500 x 400 when it could not be read.
shell::PhysicalSize window_size_or_default(const core::Result<shell::PhysicalSize>& size);

// The top-left corner that puts a builder of this size on the centre of the
// foreground window's rectangle (halves rounded toward zero).
shell::PhysicalPosition builder_position(platform::Rect foreground, shell::PhysicalSize builder);

// Sets GENIUS_BUILDER_OPEN and keeps the foreground window as the one to
// return to; then, when the builder window exists, moves it onto the centre
// of that window (or centres it on its screen when the window's rectangle
// cannot be read), shows it and gives it the focus. Window failures are
// ignored.
void show_genius_builder(shell::AppHandle& app, platform::WindowSystem& windows,
                         keyboard::SharedValues& values);

// Waits until the builder window has the keyboard focus, at most `limit`;
// false when it does not get it (or there is no builder window).
bool wait_for_builder_focus(shell::AppHandle& app, core::Clock& clock,
                            std::chrono::milliseconds limit);

}  // namespace quillet::genius
