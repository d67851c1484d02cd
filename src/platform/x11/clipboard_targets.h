// How the clipboard's formats travel as X selection targets. Unicode text goes
// out as UTF8_STRING, text/plain;charset=utf-8, STRING (Latin-1) and TEXT;
// "HTML Format" as text/html with the CF_HTML header taken off (and put on
// again when HTML comes in); "Rich Text Format" as text/rtf; the formats that
// keep a password out of clipboard history as x-kde-passwordManagerHint =
// "secret"; a picture as the image targets, only to tell whether one is
// there (none is read or offered). Pure conversions; the selection itself is
// served elsewhere. What is offered may be a password: the offers' bytes, and
// every text converted on the way to them, live in memory that is zeroed when
// it is freed (core/crypto/secret.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret.h"
#include "platform/clipboard.h"

namespace quillet::platform::x11 {

enum class MappedFormat { unicode_text, html, rtf, secret_hint, image };

// The mapped format of a clipboard format: the predefined Unicode text, or a
// registered format by its name; nothing for the formats that do not travel.
std::optional<MappedFormat> mapped_format(ClipboardFormat format, std::string_view registered_name);

// One target the owner answers, with the type and the bytes of its answer.
struct TargetOffer {
  std::string target{};
  std::string type{};
  crypto::SecretBytes bytes{};
};

// The targets for blocks of the clipboard as they were placed.
std::vector<TargetOffer> offers_for(
    const std::vector<std::pair<MappedFormat, crypto::ByteView>>& blocks);

// The targets to ask another owner for, best first.
std::vector<std::string_view> targets_to_read(MappedFormat format);

// The clipboard block of a format from the answer to one of its targets (of
// type `type`); nothing when the answer cannot stand for the format (some
// owners answer every target with their one type).
std::optional<std::vector<std::uint8_t>> block_from_answer(MappedFormat format,
                                                           std::string_view type,
                                                           std::span<const std::uint8_t> bytes);

inline constexpr std::string_view secret_hint_target = "x-kde-passwordManagerHint";

}  // namespace quillet::platform::x11
