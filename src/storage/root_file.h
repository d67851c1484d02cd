// Reading and writing the text of an entry file, for any root record with a
// field table (see core/record.h) and an `owner_id` member.
//
// A file is one JSON value of the root's shape with nothing but white space
// after it; it is written in the indented file form of core/json_write.h. A
// save may put the signed-in account's id into a file whose root has no owner
// id: `owner_fallback` is written as `ownerId` (the last key of every root)
// only when the root's own owner id is none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json_codec.h"
#include "core/json_parse.h"
#include "core/json_write.h"
#include "core/result.h"

namespace quillet::storage {

template <core::Readable Root>
core::Result<Root> parse_root(std::string_view text) {
  auto value = core::json::parse(text);
  if (!value) return value.error();
  return core::read_value<Root>(*value);
}

template <core::Readable Root>
core::Result<Root> parse_root_bytes(std::span<const std::uint8_t> bytes) {
  auto value = core::json::parse_bytes(bytes);
  if (!value) return value.error();
  return core::read_value<Root>(*value);
}

template <core::Readable Root>
core::Result<std::string> serialize_root(const Root& root,
                                         const std::optional<std::string>& owner_fallback = {}) {
  auto json = core::write_value(root);
  if (!root.owner_id && owner_fallback) json["ownerId"] = *owner_fallback;
  return core::to_file_text(json);
}

}  // namespace quillet::storage
