// The one-line text that stands for a template's clipboard content in the
// suggestions and in the template expansion event: the plain text (cut to 100
// characters with "..." when it holds more than 100 characters), else
// "[Rich text content]" for HTML, "[Image content]" for an image, or
// "[Empty]". Never fails.
#pragma once

#include <string>

#include "clipboard/clipboard_data.h"

namespace quillet::clipboard {

inline constexpr std::size_t kPreviewLength = 100;

std::string clipboard_preview(const ClipboardData& data);

}  // namespace quillet::clipboard
