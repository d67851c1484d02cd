// Reading and writing the text of an entry file, for any root record with a
// field table (see core/record.h) and an `owner_id` member.
//
// A file is one JSON value of the root's shape with nothing but white space
// after it; it is written in the indented file form of core/json_write.h,
// straight from the field tables. A save may put the signed-in account's id
// into a file whose root has no owner id: `owner_fallback` is written as
// `ownerId` (the last key of every root) only when the root's own owner id is
// none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/record.h"
#include "core/result.h"

namespace quillet::storage {

template <core::Readable Root>
core::Result<Root> parse_root(std::string_view text) {
  return core::parse_record<Root>(text);
}

template <core::Readable Root>
core::Result<Root> parse_root_bytes(std::span<const std::uint8_t> bytes) {
  return core::parse_record_bytes<Root>(bytes);
}

// Appends the file text of `root` to `out` (a std::string, or a file being
// written, core::FileOut).
template <core::Readable Root, class Out>
core::Status write_root(Out& out, const Root& root,
                        const std::optional<std::string>& owner_fallback = {}) {
  core::json::TextWriter<Out> writer(out, /*indented=*/true);
  writer.begin_object();
  core::descriptor<Root>().write_text_fields(writer, root);
  if (!root.owner_id && owner_fallback) {
    writer.key("ownerId");
    writer.string(*owner_fallback);
  }
  writer.end_object();
  if (writer.failed()) return core::Error(std::string(core::kInvalidUtf8WriterError));
  return {};
}

template <core::Readable Root>
core::Result<std::string> serialize_root(const Root& root,
                                         const std::optional<std::string>& owner_fallback = {}) {
  std::string text;
  if (core::Status written = write_root(text, root, owner_fallback); !written) {
    return written.error();
  }
  return text;
}

}  // namespace quillet::storage
