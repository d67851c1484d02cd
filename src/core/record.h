// Records described by a field table, read strictly and written in order.
//
// A record type lists its fields once, in declared order, in a static
// `describe()`; the same table drives reading and writing:
//
//   struct Snippet {
//     std::string id;
//     std::optional<std::string> title;
//     std::uint32_t use_count = 0;
//     bool disabled = false;
//     static auto describe() {
//       using namespace quillet::core::fields;
//       return record<Snippet>("Snippet", field("id", &Snippet::id),
//                              optional("title", &Snippet::title),
//                              field("useCount", &Snippet::use_count),
//                              field("disabled", &Snippet::disabled, false));
//     }
//   };
//
// `field(key, member)` is required; `field(key, member, value)` takes `value`
// when absent (null is still refused); `optional(key, member)` on a
// std::optional member reads absent and null as none and, when none, is left
// out on writing (or written as null with WriteAbsent::null). The value's kind
// follows the member's type (see core/json_codec.h).
//
// Reading: an object (unknown keys skipped with any value; a known key twice is
// "duplicate field `k`"; the first missing required field in declared order is
// "missing field `k`") or an array of the values in declared order (trailing
// defaulted and optional fields may be left off, unless the record says
// `.all_positions_required()`; a wrong length is "invalid length N, expected
// struct X with M elements"); anything else is "invalid type: ..., expected
// struct X". Unions and enumerations: core/record_variants.h.
//
// Whole texts are read straight into the record when they can be
// (core/json_cursor.h) and through the document otherwise, with the same
// result and the same error texts either way; they are written straight from
// the field table (core/json_text_writer.h), byte for byte as the document's
// dump writes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/json_codec.h"
#include "core/json_parse.h"
#include "core/json_value.h"
#include "core/json_write.h"
#include "core/read_errors.h"
#include "core/result.h"
#include "core/utf8.h"

namespace quillet::core {

enum class Presence { required, defaulted, optional };

// How an absent optional field is written.
enum class WriteAbsent { omit, null };

namespace detail {

template <class M>
struct OptionalTraits : std::false_type {};
template <class V>
struct OptionalTraits<std::optional<V>> : std::true_type {
  using value_type = V;
};

}  // namespace detail

template <class T, class M>
struct Field {
  std::string_view key;
  M T::*member;
  Presence presence = Presence::required;
  WriteAbsent absent = WriteAbsent::omit;
  M fallback{};

  Status read(T& out, const json::Value& v) const {
    if constexpr (detail::OptionalTraits<M>::value) {
      if (v.is_null()) {
        out.*member = std::nullopt;
        return {};
      }
      auto r = Codec<typename M::value_type>::read(v);
      if (!r) return r.error();
      out.*member = std::move(*r);
    } else {
      auto r = Codec<M>::read(v);
      if (!r) return r.error();
      out.*member = std::move(*r);
    }
    return {};
  }

  // Fills the field when its key or position is absent; false when it may not
  // be absent.
  bool fill_absent(T& out, bool positions_required) const {
    switch (presence) {
      case Presence::required:
        return false;
      case Presence::defaulted:
        out.*member = fallback;
        return true;
      case Presence::optional:
        if (positions_required) return false;
        out.*member = M{};
        return true;
    }
    return false;
  }

  // For the object form, where an optional field may always be absent.
  bool fill_missing_key(T& out) const { return fill_absent(out, false); }

  bool read_fast(T& out, json::Cursor& c) const {
    if constexpr (detail::OptionalTraits<M>::value) {
      if (c.peek() == 'n') {
        if (!c.literal("null")) return false;
        out.*member = std::nullopt;
        return true;
      }
      return core::read_fast(c, (out.*member).emplace());
    } else {
      return core::read_fast(c, out.*member);
    }
  }

  template <class W>
  void write_text(W& w, const T& in) const {
    if constexpr (detail::OptionalTraits<M>::value) {
      const auto& value = in.*member;
      if (value) {
        w.key(key);
        core::write_text(w, *value);
      } else if (absent == WriteAbsent::null) {
        w.key(key);
        w.null();
      }
    } else {
      w.key(key);
      core::write_text(w, in.*member);
    }
  }

  void write(nlohmann::ordered_json& object, const T& in) const {
    if constexpr (detail::OptionalTraits<M>::value) {
      const auto& value = in.*member;
      if (value) {
        object[std::string(key)] = Codec<typename M::value_type>::write(*value);
      } else if (absent == WriteAbsent::null) {
        object[std::string(key)] = nullptr;
      }
    } else {
      object[std::string(key)] = Codec<M>::write(in.*member);
    }
  }
};

template <class T, class... F>
class RecordDef {
 public:
  static constexpr std::size_t size = sizeof...(F);

  RecordDef(std::string_view name, F... fields)
      : name_(name), fields_(std::move(fields)...), keys_{} {
    std::size_t i = 0;
    std::apply([&](const auto&... f) { ((keys_[i++] = f.key), ...); }, fields_);
  }

  // In the array form every position must be given, optional ones as null.
  RecordDef all_positions_required() const {
    RecordDef copy = *this;
    copy.positions_required_ = true;
    return copy;
  }

  std::string_view name() const { return name_; }

  Result<T> read(const json::Value& v) const {
    switch (v.kind()) {
      case json::Kind::object:
        return read_members(v.members(), {});
      case json::Kind::array:
        return read_items(v.items(), "struct " + std::string(name_));
      default:
        return json::invalid_type(v, "struct " + std::string(name_));
    }
  }

  // The object form; members named `skip_key` (a union's tag) are passed over.
  Result<T> read_members(const json::Object& members, std::string_view skip_key) const {
    T out{};
    std::array<bool, size> seen{};
    for (const auto& member : members) {
      if (!skip_key.empty() && member.key == skip_key) continue;
      const std::size_t i = index_of(member.key);
      if (i == size) continue;
      if (seen[i]) return json::duplicate_field(member.key);
      seen[i] = true;
      if (Status s = read_field(i, out, member.value); !s) return s.error();
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (!seen[i] && !with_field(i, [&](const auto& f) { return f.fill_missing_key(out); })) {
        return json::missing_field(keys_[i]);
      }
    }
    return out;
  }

  // The array form; `expected` names the record in a length error, e.g.
  // "struct Snippet" or "struct variant PowerElement::Text".
  Result<T> read_items(std::span<const json::Value> items, std::string_view expected) const {
    T out{};
    for (std::size_t i = 0; i < size; ++i) {
      if (i < items.size()) {
        if (Status s = read_field(i, out, items[i]); !s) return s.error();
      } else if (!with_field(
                     i, [&](const auto& f) { return f.fill_absent(out, positions_required_); })) {
        return json::invalid_length(items.size(), json::struct_with_elements(expected, size));
      }
    }
    if (items.size() > size) {
      return json::invalid_length(items.size(), json::struct_with_elements(expected, size));
    }
    return out;
  }

  nlohmann::ordered_json write(const T& in) const {
    auto out = nlohmann::ordered_json::object();
    write_fields(out, in);
    return out;
  }

  void write_fields(nlohmann::ordered_json& out, const T& in) const {
    std::apply([&](const auto&... f) { (f.write(out, in), ...); }, fields_);
  }

  // The object form straight from the text; any other form is read through
  // the document.
  bool read_fast(json::Cursor& c, T& out) const {
    if (c.peek() != '{') return read_via_document(c, out);
    return c.begin_object() && read_members_fast(c, out, {}, /*after_member=*/false);
  }

  // The members of an object whose '{' (and, with `after_member`, one member
  // more) the cursor has passed, up to its '}'. A member named `skip_key`
  // gives up: it is a union's tag, which stands only once.
  bool read_members_fast(json::Cursor& c, T& out, std::string_view skip_key,
                         bool after_member) const {
    std::array<bool, size> seen{};
    bool more = true;
    if (after_member) {
      if (!c.next('}', more)) return false;
    } else if (c.close_if('}')) {
      more = false;
    }
    std::size_t hint = 0;
    while (more) {
      json::RawString key;
      if (!c.key(key)) return false;
      const std::size_t i =
          key.escaped ? index_of(json::Cursor::decoded(key)) : index_of(key.raw, hint);
      if (i == size) {
        if (!skip_key.empty() && json::key_equals(key, skip_key)) return false;
        if (!c.skip_value()) return false;
      } else {
        if (seen[i]) return false;
        seen[i] = true;
        if (!with_field(i, [&](const auto& f) { return f.read_fast(out, c); })) return false;
        hint = i + 1;
      }
      if (!c.next('}', more)) return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (!seen[i] && !with_field(i, [&](const auto& f) { return f.fill_missing_key(out); })) {
        return false;
      }
    }
    return true;
  }

  template <class W>
  void write_text(W& w, const T& in) const {
    w.begin_object();
    write_text_fields(w, in);
    w.end_object();
  }

  template <class W>
  void write_text_fields(W& w, const T& in) const {
    std::apply([&](const auto&... f) { (f.write_text(w, in), ...); }, fields_);
  }

 private:
  // The field's position, or size for a key the record does not have. Keys
  // mostly come in declared order, so the search starts at `hint`.
  std::size_t index_of(std::string_view key, std::size_t hint = 0) const {
    for (std::size_t k = 0; k < size; ++k) {
      const std::size_t i = hint + k < size ? hint + k : hint + k - size;
      if (keys_[i] == key) return i;
    }
    return size;
  }

  // Calls `fn` with the field at position `index` and returns its answer.
  template <class Fn>
  auto with_field(std::size_t index, Fn&& fn) const {
    using Answer = decltype(fn(std::get<0>(fields_)));
    Answer answer{};
    std::size_t i = 0;
    std::apply([&](const auto&... f) { ((i++ == index ? (answer = fn(f), true) : false) || ...); },
               fields_);
    return answer;
  }

  Status read_field(std::size_t index, T& out, const json::Value& v) const {
    return with_field(index, [&](const auto& f) { return f.read(out, v); });
  }

  std::string_view name_;
  std::tuple<F...> fields_;
  std::array<std::string_view, size> keys_;
  bool positions_required_ = false;
};

// A record without fields (e.g. a union alternative that is a tag alone).
template <class T>
class RecordDef<T> {
 public:
  static constexpr std::size_t size = 0;

  explicit RecordDef(std::string_view name) : name_(name) {}

  std::string_view name() const { return name_; }

  Result<T> read(const json::Value& v) const {
    const std::string expected = "struct " + std::string(name_);
    switch (v.kind()) {
      case json::Kind::object:
        return T{};
      case json::Kind::array:
        return read_items(v.items(), expected);
      default:
        return json::invalid_type(v, expected);
    }
  }
  Result<T> read_members(const json::Object&, std::string_view) const { return T{}; }
  Result<T> read_items(std::span<const json::Value> items, std::string_view expected) const {
    if (!items.empty()) {
      return json::invalid_length(items.size(), json::struct_with_elements(expected, 0));
    }
    return T{};
  }
  nlohmann::ordered_json write(const T&) const { return nlohmann::ordered_json::object(); }
  void write_fields(nlohmann::ordered_json&, const T&) const {}

  bool read_fast(json::Cursor& c, T& out) const {
    if (c.peek() != '{') return read_via_document(c, out);
    return c.begin_object() && read_members_fast(c, out, {}, /*after_member=*/false);
  }
  // Every member is passed over, but for a second union tag.
  bool read_members_fast(json::Cursor& c, T& out, std::string_view skip_key,
                         bool after_member) const {
    bool more = true;
    if (after_member) {
      if (!c.next('}', more)) return false;
    } else if (c.close_if('}')) {
      more = false;
    }
    while (more) {
      json::RawString key;
      if (!c.key(key)) return false;
      if (!skip_key.empty() && json::key_equals(key, skip_key)) return false;
      if (!c.skip_value() || !c.next('}', more)) return false;
    }
    out = T{};
    return true;
  }
  template <class W>
  void write_text(W& w, const T&) const {
    w.begin_object();
    w.end_object();
  }
  template <class W>
  void write_text_fields(W&, const T&) const {}

 private:
  std::string_view name_;
};

// The helpers that build field tables; `using namespace quillet::core::fields;`
// inside a describe() keeps the tables short.
namespace fields {

template <class T, class... F>
RecordDef<T, F...> record(std::string_view name, F... fields) {
  return RecordDef<T, F...>(name, std::move(fields)...);
}

template <class T, class M>
Field<T, M> field(std::string_view key, M T::*member) {
  static_assert(!detail::OptionalTraits<M>::value, "use optional() for std::optional members");
  return Field<T, M>{key, member, Presence::required, WriteAbsent::omit, M{}};
}

template <class T, class M, class D>
requires std::convertible_to<D, M> Field<T, M> field(std::string_view key, M T::*member,
                                                     D&& fallback) {
  static_assert(!detail::OptionalTraits<M>::value, "use optional() for std::optional members");
  return Field<T, M>{key, member, Presence::defaulted, WriteAbsent::omit,
                     M(std::forward<D>(fallback))};
}

template <class T, class V>
Field<T, std::optional<V>> optional(std::string_view key, std::optional<V> T::*member,
                                    WriteAbsent absent = WriteAbsent::omit) {
  return Field<T, std::optional<V>>{key, member, Presence::optional, absent, std::nullopt};
}

}  // namespace fields

template <Readable T>
Result<T> read_record(const json::Value& value) {
  return Codec<T>::read(value);
}

// Reads a whole JSON text as one T straight from the text; none when that
// cannot be done (the text is wrong, or takes a form the fast path leaves to
// the document). A value it gives is the one parse_record_via_document gives.
template <Readable T>
std::optional<T> parse_record_fast(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  json::Cursor cursor(text);
  std::optional<T> out(std::in_place);
  if (!read_fast(cursor, *out) || !cursor.at_end()) return std::nullopt;
  return out;
}

// Reads a whole JSON text through the document: json::parse, then the
// codec's reader of the parsed value.
template <Readable T>
Result<T> parse_record_via_document(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return value.error();
  return Codec<T>::read(*value);
}

// Reads a whole JSON text (valid UTF-8, no byte-order mark, nothing but white
// space after the root value) as one T.
template <Readable T>
Result<T> parse_record(std::string_view text) {
  if (auto fast = parse_record_fast<T>(text)) return std::move(*fast);
  return parse_record_via_document<T>(text);
}

template <Readable T>
Result<T> parse_record_bytes(std::span<const std::uint8_t> bytes) {
  return parse_record<T>(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

template <Readable T>
nlohmann::ordered_json write_record(const T& record) {
  return Codec<T>::write(record);
}

// Appends the JSON text of `value` to `out` (a std::string, or any buffer
// with append(const char*, size) and push_back(char)), indented as the data
// files are or compact, byte for byte as to_file_text and to_compact write
// write_value(value). Fails as they do when a text is not valid UTF-8; `out`
// then holds a part of the text.
template <Readable T, class Out>
Status write_json_text(Out& out, const T& value, bool indented) {
  json::TextWriter<Out> writer(out, indented);
  write_text(writer, value);
  if (writer.failed()) return Error(std::string(kInvalidUtf8WriterError));
  return {};
}

namespace detail {

template <Readable T>
Result<std::string> json_text(const T& value, bool indented) {
  std::string out;
  if (Status written = write_json_text(out, value, indented); !written) return written.error();
  return out;
}

}  // namespace detail

// The file text of a value: to_file_text(write_value(value)).
template <Readable T>
Result<std::string> file_text(const T& value) {
  return detail::json_text(value, /*indented=*/true);
}

// The compact text of a value: to_compact(write_value(value)).
template <Readable T>
Result<std::string> compact_text(const T& value) {
  return detail::json_text(value, /*indented=*/false);
}

}  // namespace quillet::core
