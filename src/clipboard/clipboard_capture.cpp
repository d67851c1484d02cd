/*
 * Copies the clipboard's text, HTML and RTF into one record while the clipboard is open. The
 * formats share one block reader that turns a missing format and a failed read into the same empty
 * result, so one bad format does not stop the others. HTML is then cut to the range that its own
 * header names, and those offsets are checked before use because they arrive with the copied data.
 * Plain text has a second route, tried after the close.
 */
#include "clipboard/clipboard_capture.h"

#include <charconv>
#include <string>
#include <vector>

#include "core/crypto/base64.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "platform/clipboard_text.h"
#include "platform/utf16.h"

namespace quillet::clipboard {
namespace {

using platform::Clipboard;
using platform::ClipboardFormat;

// True at the end of the text or past it, and at a byte that is not a UTF-8 continuation byte. In
// the two bytes C3 A9, position 0 passes, position 1 fails because A9 & C0 is 80, and position 2
// passes as the end.
bool is_char_boundary(std::string_view text, std::size_t pos) {
  return pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// The unsigned number after the first occurrence of `key`, up to the end of
// its line, white space trimmed; none when missing or not a number.
std::optional<std::size_t> header_offset(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = text.substr(at + key.size());
  value = value.substr(0, value.find('\n'));
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  value = core::trim_white_space(value);
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The whole trimmed value must be digits: "0000000105" gives 105, while "12ab" stops early, "-1"
  // is refused for an unsigned type and a number too large for size_t reports an error.
  if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
    return std::nullopt;
  }
  return number;
}

// The text between the two keys' offsets, when they make a range inside it
// that starts and ends on character boundaries.
std::optional<std::string> between(std::string_view text, std::string_view start_key,
                                   std::string_view end_key) {
  const std::optional<std::size_t> start = header_offset(text, start_key);
  const std::optional<std::size_t> end = header_offset(text, end_key);
  // Offsets count bytes from the start of the text, header included. An empty range is refused, so
  // the caller moves on to its next choice; an end equal to the text size is accepted.
  if (!start || !end || *start >= *end || *end > text.size()) return std::nullopt;
  if (!is_char_boundary(text, *start) || !is_char_boundary(text, *end)) return std::nullopt;
  return std::string(text.substr(*start, *end - *start));
}

// Format 0 counts as absent, so a result of register_format can be passed in unchecked.
std::optional<std::vector<std::uint8_t>> read_block(Clipboard& clipboard, ClipboardFormat format) {
  if (format == 0 || !clipboard.is_format_available(format)) return std::nullopt;
  platform::SysResult<std::vector<std::uint8_t>> block = clipboard.get_data(format);
  if (!block) return std::nullopt;
  return std::move(block).value();
}

std::optional<std::string> read_html(Clipboard& clipboard) {
  auto block = read_block(clipboard, clipboard.register_format(platform::html_format_name));
  if (!block) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(block->data()), block->size());
  text = text.substr(0, text.find('\0'));
  // Checked after the cut, so bytes behind the first zero byte cannot make the HTML invalid.
  if (!core::is_valid_utf8(text)) return std::nullopt;
  return cf_html_fragment(text);
}

}  // namespace

std::string cf_html_fragment(std::string_view text) {
  if (auto fragment = between(text, "StartFragment:", "EndFragment:")) return *fragment;
  if (auto html = between(text, "StartHTML:", "EndHTML:")) return *html;
  // Text without any '<' comes back whole.
  const std::size_t tag = text.find('<');
  return std::string(tag == std::string_view::npos ? text : text.substr(tag));
}

core::Result<ClipboardData> capture_clipboard_data(Clipboard& clipboard) {
  ClipboardData data;
  if (!clipboard.open()) return core::Error("Failed to open clipboard");
  if (auto block = read_block(clipboard, platform::cf_unicodetext)) {
    data.plain_text = platform::utf16_to_utf8(platform::utf16_from_block(*block));
  }
  data.html = read_html(clipboard);
  if (auto block = read_block(clipboard, clipboard.register_format(platform::rtf_format_name))) {
    data.rtf = crypto::base64_encode(*block);
  }
  (void)clipboard.close();
  // Tried only when the Unicode block gave no text; a failure here leaves the field absent and
  // does not fail the capture.
  if (!data.plain_text) {
    if (auto text = platform::ClipboardText(clipboard).read_text()) data.plain_text = text.value();
  }
  return data;
}

bool clipboard_holds_image(Clipboard& clipboard) {
  return clipboard.is_format_available(platform::cf_dib).ok();
}

}  // namespace quillet::clipboard
