// The trigger of a genius snippet fired by typing: the builder window opens
// over the application typed in and gets the snippet and its parsed template
// in "genius-snippet-triggered", with the caret position (which the page does
// not use for placement). Runs on a worker of its own, without waits.
#pragma once

#include <cstddef>

#include "keyboard/shared/shared_values.h"
#include "keyboard/suggestions/caret_locator.h"
#include "platform/geometry.h"
#include "platform/window_system.h"
#include "shell/app_handle.h"
#include "storage/genius_snippet.h"
#include "storage/parsed_template.h"

namespace quillet::genius {

// The caret; else the last mouse position when it is not (0, 0); else the
// centre of the foreground window (halves rounded toward zero); else (500, 300).
platform::Point genius_caret_position(keyboard::CaretLocator& caret,
                                      platform::WindowSystem& windows,
                                      const keyboard::SharedValues& values);

// Finds the position, shows the builder (show_genius_builder) and emits the
// event; a failed emission is ignored.
void run_genius_trigger(shell::AppHandle& app, platform::WindowSystem& windows,
                        keyboard::CaretLocator& caret, keyboard::SharedValues& values,
                        storage::GeniusSnippet snippet, storage::ParsedTemplate parsed,
                        std::size_t chars_to_delete);

}  // namespace quillet::genius
