/*
 * Converts clipboard blocks to selection bytes and back, keeping no state. Going out,
 * mapped_format sorts a clipboard format and offers_for turns the placed blocks into targets with
 * their answers. Coming in, targets_to_read names what to ask for, and block_from_answer rebuilds
 * a block, judging by the type that came and not by the target asked. Both directions use the same
 * name constants, so a changed name changes on both sides.
 */
#include "platform/x11/clipboard_targets.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/clipboard_text.h"
#include "platform/utf16.h"

namespace quillet::platform::x11 {
namespace {

constexpr std::string_view utf8_string = "UTF8_STRING";
constexpr std::string_view plain_utf8 = "text/plain;charset=utf-8";
constexpr std::string_view latin1_string = "STRING";
constexpr std::string_view text_target = "TEXT";
constexpr std::string_view html_target = "text/html";
constexpr std::string_view rtf_target = "text/rtf";
constexpr std::string_view secret_value = "secret";
constexpr std::array<std::string_view, 6> image_targets{"image/png", "image/jpeg", "image/gif",
                                                        "image/bmp", "image/webp", "image/tiff"};

// The registered formats that keep their content out of clipboard monitors,
// history and the cloud clipboard.
constexpr std::array<std::string_view, 3> secret_formats{
    "ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory",
    "CanUploadToCloudClipboard"};

// Compares the lengths too, as std::equal gets both ends. The casts matter: std::tolower is
// undefined for a negative char other than EOF.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The result is a view into `block` and must not outlive it. A block of nothing but zeros gives an
// empty view; zeros in the middle stay.
std::string_view without_trailing_zeros(std::span<const std::uint8_t> block) {
  std::size_t size = block.size();
  while (size > 0 && block[size - 1] == 0) --size;
  return std::string_view(reinterpret_cast<const char*>(block.data()), size);
}

// Callers strip trailing zeros or pass fresh text, so the block ends with a terminator of its own.
std::vector<std::uint8_t> with_zero(std::string_view text) {
  std::vector<std::uint8_t> out = bytes_of(text);
  out.push_back(0);
  return out;
}

// Calls `f` with each character of a CF_UNICODETEXT block (little-endian
// UTF-16 up to its first zero unit; an unpaired surrogate as U+FFFD), read in
// place so that no copy of the text is made.
template <class F>
void for_each_char(std::span<const std::uint8_t> block, F f) {
  // Reading past the end yields a zero unit, so a block without a terminator still stops the loop,
  // and the look-ahead at i + 2 stays in bounds. In a block of 5 bytes the units are at 0 and 2;
  // the odd byte at 4 is ignored.
  const auto unit_at = [&](std::size_t i) {
    return i + 1 < block.size() ? static_cast<char16_t>(block[i] | (block[i + 1] << 8)) : u'\0';
  };
  for (std::size_t i = 0; unit_at(i) != 0; i += 2) {
    const char16_t unit = unit_at(i);
    const char16_t next = unit_at(i + 2);
    if (is_high_surrogate(unit) && is_low_surrogate(next)) {
      // Each half of the pair carries ten bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra step of 2 then skips the low half, which would otherwise come out again
      // as U+FFFD.
      f(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (next - 0xDC00));
      i += 2;
    } else {
      f(is_high_surrogate(unit) || is_low_surrogate(unit) ? U'\uFFFD' : char32_t(unit));
    }
  }
}

crypto::SecretBytes utf8_of_block(std::span<const std::uint8_t> block) {
  crypto::SecretBytes out;
  // A first size, not a bound: a unit takes 2 bytes in the block but up to 3 in UTF-8, so 100
  // characters at U+4E00 take 200 bytes here and 300 there.
  out.reserve(block.size());
  std::array<char, 4> encoded{};
  for_each_char(block,
                [&](char32_t c) { out.append(encoded.data(), core::encode_utf8(c, encoded)); });
  // The array still holds bytes of the last characters, and it lies on the stack, outside the
  // wiping memory. A plain memset here could be optimized away.
  explicit_bzero(encoded.data(), encoded.size());
  return out;
}

// Latin-1; characters beyond it become '?'.
crypto::SecretBytes latin1_of_block(std::span<const std::uint8_t> block) {
  crypto::SecretBytes out;
  // Enough for any text: each unit gives at most one byte, and a surrogate pair gives a single
  // '?'.
  out.reserve(block.size() / 2);
  for_each_char(block, [&](char32_t c) { out.push_back(c < 0x100 ? static_cast<char>(c) : '?'); });
  return out;
}

// The text in wiping memory; the string's own bytes are zeroed.
crypto::SecretBytes taken(std::string text) {
  // Pass a temporary or a moved string: the parameter is taken by value, so a copied argument
  // would leave the caller's original unwiped.
  crypto::SecretBytes out = crypto::SecretBytes::from_text(text);
  explicit_bzero(text.data(), text.capacity());
  return out;
}

// Latin-1 codes are the first 256 Unicode code points, so widening each byte is the whole
// conversion: 0xE9 becomes U+00E9, which is C3 A9 in UTF-8.
std::string utf8_of_latin1(std::span<const std::uint8_t> bytes) {
  std::u16string units;
  for (std::uint8_t b : bytes) units += static_cast<char16_t>(b);
  return utf16_to_utf8(units);
}

// HTML as another program offers it: UTF-8, or UTF-16 with a byte order mark.
std::string html_text(std::span<const std::uint8_t> bytes) {
  // The mark has to be tested before trailing zeros are stripped, since in UTF-16 the last
  // character's high byte may be a zero.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return utf16_to_utf8(utf16_from_block(bytes.subspan(2)));
  }
  std::string_view text = without_trailing_zeros(bytes);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return std::string(text);
}

}  // namespace

std::optional<MappedFormat> mapped_format(ClipboardFormat format,
                                          std::string_view registered_name) {
  if (format == cf_unicodetext) return MappedFormat::unicode_text;
  if (format == cf_dib) return MappedFormat::image;
  // Registered format names ignore case on Windows, so they are compared that way here.
  if (same_name(registered_name, html_format_name)) return MappedFormat::html;
  if (same_name(registered_name, rtf_format_name)) return MappedFormat::rtf;
  for (std::string_view secret : secret_formats) {
    if (same_name(registered_name, secret)) return MappedFormat::secret_hint;
  }
  return std::nullopt;
}

std::vector<TargetOffer> offers_for(
    const std::vector<std::pair<MappedFormat, crypto::ByteView>>& blocks) {
  std::vector<TargetOffer> out;
  const auto offer = [&](std::string_view target, std::string_view type,
                         crypto::SecretBytes bytes) {
    // The first block to claim a target wins. Several secret formats are often placed together and
    // all map to secret_hint, yet the hint is offered once.
    const bool known = std::any_of(out.begin(), out.end(),
                                   [&](const TargetOffer& o) { return o.target == target; });
    if (!known) out.push_back({std::string(target), std::string(type), std::move(bytes)});
  };
  for (const auto& [format, block] : blocks) {
    switch (format) {
      case MappedFormat::unicode_text: {
        const crypto::SecretBytes text = utf8_of_block(block);
        offer(utf8_string, utf8_string, text);
        offer(plain_utf8, plain_utf8, text);
        offer(latin1_string, latin1_string, latin1_of_block(block));
        // TEXT leaves the encoding to the owner, so the answer's type names the real one,
        // UTF8_STRING, instead of repeating the target.
        offer(text_target, utf8_string, text);
        break;
      }
      case MappedFormat::html:
        offer(html_target, html_target, taken(cf_html_fragment(without_trailing_zeros(block))));
        break;
      case MappedFormat::rtf:
        offer(rtf_target, rtf_target,
              crypto::SecretBytes::from_text(without_trailing_zeros(block)));
        break;
      case MappedFormat::secret_hint:
        offer(secret_hint_target, secret_hint_target, crypto::SecretBytes::from_text(secret_value));
        break;
      case MappedFormat::image:
        // A bitmap block would need converting into an image file: not offered.
        break;
    }
  }
  return out;
}

// The UTF-8 targets come before STRING, which cannot carry characters beyond Latin-1. The views
// point to constants that live as long as the program, so they may be kept.
std::vector<std::string_view> targets_to_read(MappedFormat format) {
  switch (format) {
    case MappedFormat::unicode_text:
      return {utf8_string, plain_utf8, latin1_string, text_target};
    case MappedFormat::html:
      return {html_target};
    case MappedFormat::rtf:
      return {rtf_target, "application/rtf", "text/richtext"};
    case MappedFormat::secret_hint:
      return {secret_hint_target};
    case MappedFormat::image:
      return {image_targets.begin(), image_targets.end()};
  }
  return {};
}

std::optional<std::vector<std::uint8_t>> block_from_answer(MappedFormat format,
                                                           std::string_view type,
                                                           std::span<const std::uint8_t> bytes) {
  switch (format) {
    case MappedFormat::unicode_text: {
      std::string text;
      // A request for TEXT may be answered as STRING or UTF8_STRING; only the type tells how to
      // decode the bytes.
      if (type == latin1_string) {
        text = utf8_of_latin1(bytes);
      } else if (type == utf8_string || type == plain_utf8) {
        text = std::string(without_trailing_zeros(bytes));
      } else {
        return std::nullopt;  // COMPOUND_TEXT and the like
      }
      return utf16_block(utf8_to_utf16(text));
    }
    case MappedFormat::html:
      if (type != html_target) return std::nullopt;
      return with_zero(cf_html_document(html_text(bytes)));
    case MappedFormat::rtf: {
      // Using the list of targets asked for keeps requests and accepted types in step when one is
      // added.
      const std::vector<std::string_view> types = targets_to_read(MappedFormat::rtf);
      if (std::find(types.begin(), types.end(), type) == types.end()) return std::nullopt;
      return with_zero(without_trailing_zeros(bytes));
    }
    case MappedFormat::secret_hint:
      // Trailing zeros are dropped before comparing, so an owner that sends the word with a
      // terminator is understood too.
      if (type != secret_hint_target || without_trailing_zeros(bytes) != secret_value) {
        return std::nullopt;
      }
      return std::vector<std::uint8_t>(4, 0);
    case MappedFormat::image:
      // An image file is no bitmap: whether one is there is all that is read.
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quillet::platform::x11
