/*
 * Prepares raw import bytes for the parsers: one function strips a UTF-8 mark, the other picks a
 * CSV decoding by its leading mark and then rejects text holding NUL.
 */
#include "storage/import_text.h"

#include "core/unicode.h"

namespace quillet::storage {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// The units after the mark; a last odd byte is not a unit and is dropped.
std::u16string utf16_units(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    // Bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian. The unsigned casts
    // keep bytes from 0x80 up from sign-extending into the other half.
    units += static_cast<char16_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
  }
  return units;
}

}  // namespace

// The result points into the caller's text, which must outlive it.
std::string_view without_byte_order_mark(std::string_view text) {
  if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
  return text;
}

core::Result<std::string> csv_file_text(std::string bytes) {
  std::string text;
  if (bytes.starts_with(kUtf16LittleEndianMark) || bytes.starts_with(kUtf16BigEndianMark)) {
    const bool big_endian = bytes.starts_with(kUtf16BigEndianMark);
    text = core::utf16_to_utf8(utf16_units(std::string_view(bytes).substr(2), big_endian));
  } else {
    text = std::string(without_byte_order_mark(bytes));
  }
  // Tested after decoding, because UTF-16 stores a zero byte with every ASCII character.
  if (text.find('\0') != std::string::npos) {
    return core::Error("the file is not text (it holds NUL bytes)");
  }
  return text;
}

}  // namespace quillet::storage
