// What can still be told of a page's message that the JSON reader refuses (a
// lone surrogate escape, nesting deeper than the reader goes, bytes that are
// not UTF-8, a text too large to read): the id of its call and whether it is
// an event. A quick scan of the top-level object that checks nothing else,
// so that such a call can still be answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::shell::bridge {

struct ScannedMessage {
  // The top-level "id" when it is a whole number from 0 to 2^64 - 1.
  std::optional<std::uint64_t> id{};
  // The top-level "t" is "emit".
  bool is_emit = false;
};

ScannedMessage scan_page_message(std::string_view text);

}  // namespace quillet::shell::bridge
