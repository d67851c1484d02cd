// A paste into the window in front, as that window takes one from the
// keyboard (the desktop knows how): Ctrl+V; Ctrl+Shift+V, as terminals take
// it; or, where no key pastes the clipboard (xterm, rxvt), the text typed as
// Unicode key events, without the clipboard. A worker asks `paste_keys` once
// the window in front is the one to paste into (an expansion does so during
// its first wait), then either writes the clipboard and sends the keys, or
// types the text.
#pragma once

#include <string>
#include <string_view>

#include "clipboard/clipboard_data.h"
#include "core/clock.h"
#include "core/result.h"
#include "platform/desktop.h"

namespace quillet::expansion {

// How the window in front takes a paste now.
platform::PasteKeys paste_keys(platform::Desktop& desktop);

// The paste's keys in one call: Ctrl down, (Shift down,) V down, V up, (Shift
// up,) Ctrl up; Ctrl+V is send_ctrl_v itself. Nothing is sent for type_text.
core::Status send_paste(platform::InputSynth& input, platform::PasteKeys keys);
// Tapped one record per call: left Ctrl down, (left Shift down,) V down, a wait
// of 10 ms, V up, (Shift up,) Ctrl up; Ctrl+V is tap_ctrl_v itself.
void tap_paste(platform::InputSynth& input, core::Clock& clock, platform::PasteKeys keys);

// After a paste into a terminal (Ctrl+Shift+V): waits until the terminal has
// taken the clipboard's content (at most `paste_take_limit`) and 30 ms more.
// The terminal hands the text to the program running in it, which must read
// it apart from the keys that follow (seen: readline put a key that came at
// once after a bracketed paste before the pasted text); the user's keys are
// held while the worker waits. Nothing for the other keys.
void settle_after_paste(platform::Desktop& desktop, core::Clock& clock, platform::PasteKeys keys);

// Each UTF-16 unit of the text as a key-down and a key-up record with
// KEYEVENTF_UNICODE (a line break "\r\n" as one), at most 200 records per call
// and 1 ms apart when the text needs more than one; stops at the first short
// call, which fails as send_ctrl_v does.
core::Status type_text(platform::InputSynth& input, core::Clock& clock, std::string_view text);

// The text that stands for content when it is typed: HTML as its plain text; a
// template's plain text, else its HTML's.
std::string typed_form_of_html(std::string_view html);
std::string typed_form_of(const clipboard::ClipboardData& data);

}  // namespace quillet::expansion
