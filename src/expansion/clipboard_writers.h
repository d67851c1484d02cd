// What the expansions put on the clipboard: plain text, HTML beside its plain
// text (rich-text snippets), and a template's captured content. Each call opens
// and closes the clipboard itself; `with_open_retries` tries a write again while
// the clipboard is held by another program.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "clipboard/clipboard_data.h"
#include "core/clock.h"
#include "core/result.h"
#include "platform/clipboard.h"

namespace quillet::expansion {

// How long the application of a paste may take to fetch our write before the
// next write goes ahead anyway (see Clipboard::wait_until_taken).
inline constexpr std::chrono::milliseconds paste_take_limit{500};

// Empties the clipboard and places the text as Unicode text.
core::Status write_plain_text(platform::Clipboard& clipboard, std::string_view text);

// Empties the clipboard and places the HTML (CF_HTML under "HTML Format") with
// its plain-text conversion beside it. Fails with "Failed to set HTML: " and
// the clipboard's error text.
core::Status set_clipboard_html(platform::Clipboard& clipboard, std::string_view html);

// Empties the clipboard and places the present parts of the captured content:
// the text as Unicode text, the HTML as CF_HTML, the RTF (base64) decoded under
// "Rich Text Format"; an image is never placed, and an RTF that does not decode
// is left out. Fails with "Failed to open clipboard", "Failed to empty
// clipboard", "Failed to allocate memory", "Failed to allocate memory for HTML"
// or "Failed to allocate memory for RTF".
core::Status write_template_to_clipboard(platform::Clipboard& clipboard,
                                         const clipboard::ClipboardData& data);

// Runs the write up to five times, 10 ms apart on the clock, until it succeeds;
// the last attempt's result.
core::Status with_open_retries(core::Clock& clock, const std::function<core::Status()>& write);

}  // namespace quillet::expansion
