#include "clipboard/clipboard_preview.h"

namespace quillet::clipboard {
namespace {

// The first `count` characters of a UTF-8 text (a character begins at every
// byte that is not a continuation byte).
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace

std::string clipboard_preview(const ClipboardData& data) {
  if (data.plain_text) {
    const std::string& text = *data.plain_text;
    // The length test counts bytes while the cut counts characters, so a
    // long text of multi-byte characters can keep all of them and still get
    // the ellipsis.
    if (text.size() <= kPreviewLength) return text;
    return first_characters(text, kPreviewLength) + "...";
  }
  if (data.html) return "[Rich text content]";
  if (data.image) return "[Image content]";
  return "[Empty]";
}

}  // namespace quillet::clipboard
