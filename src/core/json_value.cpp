/*
 * Stores, wipes, compares and converts one JSON value held in a variant. The active alternative is
 * the only record of the type: kind() derives its answer from the index, and to_ordered_json
 * switches on that answer before it calls the matching getter. The conversion calls itself for
 * each item and member, so its stack use grows with the nesting.
 */
#include "core/json_value.h"

#include <string.h>

#include <nlohmann/json.hpp>

namespace quillet::core::json {

// Keeping 5 as unsigned here makes it equal to a 5 built from uint64_t, since variants with
// different alternatives compare unequal.
Value::Value(std::int64_t i) {
  if (i < 0) {
    data_ = i;
  } else {
    data_ = static_cast<std::uint64_t>(i);
  }
}

Value::Value(Array items) : data_(std::move(items)) {}
Value::Value(Object members) : data_(std::move(members)) {}

// The whole buffer: a string moved away leaves its bytes in the one it kept.
Value::~Value() {
  // explicit_bzero, as the compiler may drop a plain memset of memory about to be freed.
  if (auto* text = std::get_if<std::string>(&data_)) explicit_bzero(text->data(), text->capacity());
}

Kind Value::kind() const {
  // The numbers follow the order of the alternatives in data_; reordering those means changing
  // these cases.
  switch (data_.index()) {
    case 0:
      return Kind::null;
    case 1:
      return Kind::boolean;
    case 2:
    case 3:
      return Kind::integer;
    case 4:
      return Kind::floating;
    case 5:
      return Kind::string;
    case 6:
      return Kind::array;
    default:
      return Kind::object;
  }
}

double Value::as_double() const {
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*u);
  return std::get<double>(data_);
}

const Value* Value::find(std::string_view key) const {
  const auto* members = std::get_if<Object>(&data_);
  if (members == nullptr) return nullptr;
  for (const auto& member : *members) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  return a.data_ == b.data_;
}

nlohmann::ordered_json to_ordered_json(const Value& value) {
  switch (value.kind()) {
    case Kind::null:
      return nullptr;
    case Kind::boolean:
      return value.as_bool();
    case Kind::integer:
      if (value.is_negative()) return value.as_i64();
      return value.as_u64();
    case Kind::floating:
      return value.as_double();
    case Kind::string:
      return value.as_string();
    case Kind::array: {
      auto out = nlohmann::ordered_json::array();
      for (const auto& item : value.items()) out.push_back(to_ordered_json(item));
      return out;
    }
    case Kind::object: {
      auto out = nlohmann::ordered_json::object();
      // Indexing finds an earlier equal key, so members a=1, b=2, a=3 come out as a=3, b=2.
      for (const auto& member : value.members()) out[member.key] = to_ordered_json(member.value);
      return out;
    }
  }
  return nullptr;
}

}  // namespace quillet::core::json
