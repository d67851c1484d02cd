// The captured content of a clipboard: plain text, HTML, RTF (base64 of the
// raw bytes) and an image (base64), each optional. It is the content of a
// template and the reply of the clipboard capture.
//
// JSON form: an object holding only the present keys, in the order
// `plainText`, `html`, `rtf`, `image` ("{}" when none is present); reading
// takes null as absent, and the array form needs all four positions.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/json_value.h"
#include "core/record.h"
#include "core/result.h"

namespace quillet::clipboard {

struct ClipboardData {
  std::optional<std::string> plain_text{};
  std::optional<std::string> html{};
  std::optional<std::string> rtf{};
  std::optional<std::string> image{};

  // True when none of the four fields is present.
  bool empty() const { return !plain_text && !html && !rtf && !image; }

  static auto describe() {
    using namespace core::fields;
    return record<ClipboardData>("ClipboardData", optional("plainText", &ClipboardData::plain_text),
                                 optional("html", &ClipboardData::html),
                                 optional("rtf", &ClipboardData::rtf),
                                 optional("image", &ClipboardData::image))
        .all_positions_required();
  }
  friend bool operator==(const ClipboardData&, const ClipboardData&) = default;
};

nlohmann::ordered_json write_clipboard_data(const ClipboardData& data);

// Reads a ClipboardData from a parsed command argument.
core::Result<ClipboardData> read_clipboard_data_value(const core::json::Value& value);
// The same, but null (or a missing argument, given as nullptr) reads as none.
core::Result<std::optional<ClipboardData>> read_optional_clipboard_data_value(
    const core::json::Value* value);

}  // namespace quillet::clipboard
