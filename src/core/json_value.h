// The parsed JSON document that the strict record readers work on.
//
// Unlike nlohmann's own types it keeps every object member in the order read,
// a repeated key included, and it remembers how a number was written: an
// integer (signed or unsigned) or a number with a fraction or an exponent. A
// string value is zeroed before its memory goes (it may be a password that a
// page sent).
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillet::core::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

enum class Kind { null, boolean, integer, floating, string, array, object };

class Value {
 public:
  Value() = default;  // null
  explicit Value(bool b) : data_(b) {}
  explicit Value(std::int64_t i);
  explicit Value(std::uint64_t u) : data_(u) {}
  explicit Value(double d) : data_(d) {}
  explicit Value(std::string s) : data_(std::move(s)) {}
  explicit Value(const char* s) : data_(std::string(s)) {}
  explicit Value(Array items);
  explicit Value(Object members);
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value();

  Kind kind() const;
  bool is_null() const { return kind() == Kind::null; }

  bool as_bool() const { return std::get<bool>(data_); }
  // Integers: a negative one is held as i64, any other as u64.
  bool is_negative() const { return std::holds_alternative<std::int64_t>(data_); }
  std::int64_t as_i64() const { return std::get<std::int64_t>(data_); }
  std::uint64_t as_u64() const { return std::get<std::uint64_t>(data_); }
  // The number as a double, whichever way it was written.
  double as_double() const;
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& items() const { return std::get<Array>(data_); }
  const Object& members() const { return std::get<Object>(data_); }

  // The value of the first member named `key` of an object; null when there is
  // none or this is not an object.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&);

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      data_;
};

struct Member {
  std::string key;
  Value value;

  friend bool operator==(const Member&, const Member&) = default;
};

// For writing a value back: a repeated key keeps its first position and its
// last value.
nlohmann::ordered_json to_ordered_json(const Value& value);

}  // namespace quillet::core::json
