#include "clipboard/clipboard_preview.h"

#include <optional>

namespace quillet::clipboard {
namespace {

// The byte length of the first `count` characters of a UTF-8 text (a
// character begins at every byte that is not a continuation byte), or none
// when the text has no more than `count` characters.
std::optional<std::size_t> cut_after_characters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return i;
    ++seen;
  }
  return std::nullopt;
}

}  // namespace

std::string clipboard_preview(const ClipboardData& data) {
  if (data.plain_text) {
    const std::string& text = *data.plain_text;
    // Characters are counted, not bytes, so a short text of multi-byte
    // characters is shown whole and without an ellipsis.
    const auto cut = cut_after_characters(text, kPreviewLength);
    if (!cut) return text;
    return text.substr(0, *cut) + "...";
  }
  if (data.html) return "[Rich text content]";
  if (data.image) return "[Image content]";
  return "[Empty]";
}

}  // namespace quillet::clipboard
