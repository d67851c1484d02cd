// Reads what the user has copied into a `ClipboardData`: the Unicode text, the
// HTML fragment of "HTML Format" (the part between the CF_HTML header's
// fragment offsets, else its HTML offsets, else everything from the first '<')
// and the raw "Rich Text Format" bytes in base64. An image is never read.
//
// Each block is read within its size: the text up to its first zero unit, the
// HTML up to its first zero byte. A format that is missing, unreadable or not
// valid UTF-8 leaves its field absent; only a clipboard that cannot be opened
// fails the capture ("Failed to open clipboard"). The clipboard is closed again
// before the capture returns.
#pragma once

#include <optional>
#include <string_view>

#include "clipboard/clipboard_data.h"
#include "core/result.h"
#include "platform/clipboard.h"

namespace quillet::clipboard {

core::Result<ClipboardData> capture_clipboard_data(platform::Clipboard& clipboard);

// Whether the clipboard holds a picture, which the capture never takes, so
// that a capture without content can say why.
bool clipboard_holds_image(platform::Clipboard& clipboard);

// The HTML fragment of a CF_HTML block (already cut at its first zero byte),
// as the capture takes it.
std::string cf_html_fragment(std::string_view text);

}  // namespace quillet::clipboard
