/*
 * Range-checks JSON integers for the codecs, separating a value of the wrong kind (invalid_type)
 * from an integer out of range (invalid_value).
 */
#include "core/json_codec.h"

namespace quillet::core::detail {

Result<std::uint64_t> read_unsigned(const json::Value& v, std::uint64_t max,
                                    std::string_view expected) {
  if (v.kind() != json::Kind::integer) return json::invalid_type(v, expected);
  if (v.is_negative() || v.as_u64() > max) return json::invalid_value(v, expected);
  return v.as_u64();
}

Result<std::int64_t> read_signed(const json::Value& v, std::int64_t min, std::int64_t max,
                                 std::string_view expected) {
  if (v.kind() != json::Kind::integer) return json::invalid_type(v, expected);
  if (v.is_negative()) {
    if (v.as_i64() < min) return json::invalid_value(v, expected);
    return v.as_i64();
  }
  // Reached with a non-negative value, so max is compared as unsigned: for i8, 127 passes and 128
  // is refused.
  if (v.as_u64() > static_cast<std::uint64_t>(max)) return json::invalid_value(v, expected);
  return static_cast<std::int64_t>(v.as_u64());
}

}  // namespace quillet::core::detail
