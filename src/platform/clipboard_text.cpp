/*
 * Moves text between UTF-8 strings and the clipboard, and builds and parses the CF_HTML documents
 * that carry HTML there. Both writers and clear share one path: with_emptied_clipboard opens and
 * empties the clipboard, runs the given body and closes it again, while place turns the outcome of
 * each write into a status. Reading closes the clipboard before it decodes the block. The CF_HTML
 * functions work on strings alone.
 */
#include "platform/clipboard_text.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/utf16.h"

namespace quillet::platform {
namespace {

constexpr std::uint32_t error_not_enough_memory = 8;
constexpr std::uint32_t error_clipboard_refused = 1418;  // ERROR_CLIPBOARD_NOT_OPEN

std::string ten_digits(std::size_t value) {
  char buffer[24];
  // Zero padding fixes the width for values up to 9999999999, so cf_html_document knows its
  // header's length before it knows the offsets: 137 becomes 0000000137.
  std::snprintf(buffer, sizeof buffer, "%010zu", value);
  return buffer;
}

std::vector<std::uint8_t> unicode_block(std::string_view utf8) {
  return utf16_block(utf8_to_utf16(utf8));
}

SysStatus place(Clipboard& clipboard, ClipboardFormat format,
                const std::vector<std::uint8_t>& block) {
  switch (clipboard.set_data(format, block)) {
    case ClipboardWrite::done:
      return {};
    case ClipboardWrite::out_of_memory:
      return SystemError{error_not_enough_memory, "Not enough memory to place the data"};
    case ClipboardWrite::refused:
      break;
  }
  return SystemError{error_clipboard_refused, "The clipboard refused the data"};
}

// Runs `body` with the clipboard open and emptied, and closes it whatever happens.
template <class Body>
SysStatus with_emptied_clipboard(Clipboard& clipboard, Body body) {
  if (SysStatus opened = clipboard.open(); !opened) return opened;
  SysStatus status = clipboard.empty();
  // A true status means success, so the body is skipped when emptying fails. The result of the
  // close is dropped and never replaces this status.
  if (status) status = body();
  (void)clipboard.close();
  return status;
}

// The number after the first `key` up to its line's end, blanks trimmed.
std::optional<std::size_t> header_offset(std::string_view document, std::string_view key) {
  const std::size_t at = document.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = document.substr(at + key.size());
  // With no line feed, find gives npos and the rest of the document is the value. A CR before the
  // line feed is trimmed below as a blank.
  value = value.substr(0, value.find('\n'));
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The digits must fill the whole value: "12x", "-1", an empty value and a number too large for
  // size_t all give nothing.
  if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
    return std::nullopt;
  }
  return number;
}

// The bytes between the offsets of two header keys, when they make a range.
std::optional<std::string> header_range(std::string_view document, std::string_view start_key,
                                        std::string_view end_key) {
  const std::optional<std::size_t> start = header_offset(document, start_key);
  const std::optional<std::size_t> end = header_offset(document, end_key);
  // Equal offsets count as no range, so cf_html_fragment goes on to its next source. The checks
  // also keep the subtraction from wrapping.
  if (!start || !end || *start >= *end || *end > document.size()) return std::nullopt;
  return std::string(document.substr(*start, *end - *start));
}

}  // namespace

std::string cf_html_fragment(std::string_view document) {
  if (auto fragment = header_range(document, "StartFragment:", "EndFragment:")) return *fragment;
  if (auto html = header_range(document, "StartHTML:", "EndHTML:")) return *html;
  const std::size_t tag = document.find('<');
  return std::string(tag == std::string_view::npos ? document : document.substr(tag));
}

std::string cf_html_document(std::string_view fragment) {
  static constexpr std::string_view prefix = "<html><body><!--StartFragment-->";
  static constexpr std::string_view suffix = "<!--EndFragment--></body></html>";
  // Length of the five header lines with their CR LF: 13 + 22 + 20 + 26 + 24. Any edit to those
  // lines must change it, since the offsets count from the start of the document. For an 8-byte
  // fragment, StartFragment is 105 + 32 = 137, EndFragment 145 and EndHTML 145 + 32 = 177.
  static constexpr std::size_t header_size = 105;
  const std::size_t start_fragment = header_size + prefix.size();
  const std::size_t end_fragment = start_fragment + fragment.size();
  std::string text = "Version:0.9\r\n";
  text += "StartHTML:" + ten_digits(header_size) + "\r\n";
  text += "EndHTML:" + ten_digits(end_fragment + suffix.size()) + "\r\n";
  text += "StartFragment:" + ten_digits(start_fragment) + "\r\n";
  text += "EndFragment:" + ten_digits(end_fragment) + "\r\n";
  text += prefix;
  text += fragment;
  text += suffix;
  return text;
}

SysResult<std::string> ClipboardText::read_text() {
  if (SysStatus opened = clipboard_.open(); !opened) return opened.error();
  // The result is checked only after the close, so that a failed read does not leave the clipboard
  // open.
  SysResult<std::vector<std::uint8_t>> block = clipboard_.get_data(cf_unicodetext);
  (void)clipboard_.close();
  if (!block) return block.error();
  return utf16_to_utf8(utf16_from_block(block.value()));
}

SysStatus ClipboardText::write_text(std::string_view utf8) {
  return with_emptied_clipboard(
      clipboard_, [&] { return place(clipboard_, cf_unicodetext, unicode_block(utf8)); });
}

SysStatus ClipboardText::write_html(std::string_view html, std::string_view plain_alternative) {
  return with_emptied_clipboard(clipboard_, [&]() -> SysStatus {
    // The text goes first; when a later step fails, it stays on the clipboard without the HTML.
    if (SysStatus text = place(clipboard_, cf_unicodetext, unicode_block(plain_alternative));
        !text) {
      return text;
    }
    const ClipboardFormat format = clipboard_.register_format(html_format_name);
    if (format == 0) return SystemError{error_clipboard_refused, "Cannot register HTML Format"};
    const std::string document = cf_html_document(html);
    std::vector<std::uint8_t> block(document.begin(), document.end());
    // The closing zero byte lies past EndHTML; no offset counts it.
    block.push_back(0);
    return place(clipboard_, format, block);
  });
}

SysStatus ClipboardText::clear() {
  return with_emptied_clipboard(clipboard_, [] { return SysStatus{}; });
}

}  // namespace quillet::platform
