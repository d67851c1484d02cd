// How each C++ type is read from a json::Value and written as JSON.
//
// `Codec<T>` has `read(const json::Value&) -> Result<T>` and
// `write(const T&) -> nlohmann::ordered_json`. Provided here: std::string
// ("a string"), bool ("a boolean"), the fixed-width integers ("u32", "i64", ...;
// range-checked, a number with a fraction or exponent refused), double ("f64"),
// std::vector ("a sequence"), std::map / std::unordered_map keyed by text
// ("a map"; a repeated key keeps its last value), json::Value (any JSON, kept as
// read), and every type with a `static describe()` (records and unions, see
// core/record.h) or an enumeration with an ADL `describe_enum(E)`.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/json_cursor.h"
#include "core/json_parse.h"
#include "core/json_text_writer.h"
#include "core/json_value.h"
#include "core/read_errors.h"
#include "core/result.h"

namespace quillet::core {

template <class T>
struct Codec;

// One value of type T from the text at the cursor (defined below).
template <class T>
bool read_fast(json::Cursor& cursor, T& out);
// One value of type T to the writer (defined below).
template <class W, class T>
void write_text(W& writer, const T& value);

template <class T>
concept Readable = requires(const json::Value& v, const T& t) {
  { Codec<T>::read(v) } -> std::same_as<Result<T>>;
  { Codec<T>::write(t) } -> std::same_as<nlohmann::ordered_json>;
};

// Reads any readable type from a parsed value, e.g. one command argument.
template <Readable T>
Result<T> read_value(const json::Value& value) {
  return Codec<T>::read(value);
}

template <Readable T>
nlohmann::ordered_json write_value(const T& value) {
  return Codec<T>::write(value);
}

// The value at the cursor read through the document (defined below).
template <Readable T>
bool read_via_document(json::Cursor& cursor, T& out);

// Records and unions describe themselves with a static `describe()`; the
// description is built once.
template <class T>
concept Described = requires {
  T::describe();
};

template <Described T>
const auto& descriptor() {
  static const auto description = T::describe();
  return description;
}

// The members are defined apart from the class, none of them inline, so that
// a record's codec can be made once, in the record's own source file, and
// declared so where the record is declared (core/record_codec_instance.h).
template <Described T>
struct Codec<T> {
  static Result<T> read(const json::Value& v);
  static nlohmann::ordered_json write(const T& t);
  static bool read_fast(json::Cursor& c, T& out) requires requires {
    descriptor<T>().read_fast(c, out);
  };
  template <class W>
  static void write_text(W& w, const T& t) requires requires {
    descriptor<T>().write_text(w, t);
  };
};

template <Described T>
Result<T> Codec<T>::read(const json::Value& v) {
  return descriptor<T>().read(v);
}

template <Described T>
nlohmann::ordered_json Codec<T>::write(const T& t) {
  return descriptor<T>().write(t);
}

template <Described T>
bool Codec<T>::read_fast(json::Cursor& c, T& out) requires requires {
  descriptor<T>().read_fast(c, out);
}
{ return descriptor<T>().read_fast(c, out); }

template <Described T>
template <class W>
void Codec<T>::write_text(W& w, const T& t) requires requires {
  descriptor<T>().write_text(w, t);
}
{ descriptor<T>().write_text(w, t); }

namespace detail {

Result<std::uint64_t> read_unsigned(const json::Value& v, std::uint64_t max,
                                    std::string_view expected);
Result<std::int64_t> read_signed(const json::Value& v, std::int64_t min, std::int64_t max,
                                 std::string_view expected);

template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

}  // namespace detail

template <>
struct Codec<std::string> {
  static Result<std::string> read(const json::Value& v) {
    if (v.kind() != json::Kind::string) return json::invalid_type(v, "a string");
    return v.as_string();
  }
  static nlohmann::ordered_json write(const std::string& s) { return s; }
  static bool read_fast(json::Cursor& c, std::string& out) {
    json::RawString raw;
    if (!c.string(raw)) return false;
    if (raw.escaped) {
      out.resize(raw.decoded_size);
      json::Cursor::decode(raw, out.data());
    } else {
      out.assign(raw.raw);
    }
    return true;
  }
  template <class W>
  static void write_text(W& w, const std::string& s) {
    w.string(s);
  }
};

template <>
struct Codec<bool> {
  static Result<bool> read(const json::Value& v) {
    if (v.kind() != json::Kind::boolean) return json::invalid_type(v, "a boolean");
    return v.as_bool();
  }
  static nlohmann::ordered_json write(bool b) { return b; }
  static bool read_fast(json::Cursor& c, bool& out) { return c.boolean(out); }
  template <class W>
  static void write_text(W& w, bool b) {
    w.boolean(b);
  }
};

template <>
struct Codec<double> {
  static Result<double> read(const json::Value& v) {
    if (v.kind() != json::Kind::integer && v.kind() != json::Kind::floating) {
      return json::invalid_type(v, "f64");
    }
    return v.as_double();
  }
  static nlohmann::ordered_json write(double d) { return d; }
};

template <std::integral I>
requires(!std::same_as<I, bool> && !std::same_as<I, char>) struct Codec<I> {
  static Result<I> read(const json::Value& v) {
    constexpr auto name = detail::integer_name<I>();
    if constexpr (std::is_signed_v<I>) {
      auto r = detail::read_signed(v, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                                   name);
      if (!r) return r.error();
      return static_cast<I>(*r);
    } else {
      auto r = detail::read_unsigned(v, std::numeric_limits<I>::max(), name);
      if (!r) return r.error();
      return static_cast<I>(*r);
    }
  }
  static nlohmann::ordered_json write(I i) { return i; }
  // Only the plain form of a value in range; anything else (a sign, a
  // fraction, an exponent) goes through the document.
  static bool read_fast(json::Cursor& c, I& out) {
    std::uint64_t plain = 0;
    if (!c.plain_unsigned(plain)) return read_via_document(c, out);
    if (plain > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return false;
    out = static_cast<I>(plain);
    return true;
  }
  template <class W>
  static void write_text(W& w, I i) {
    w.integer(i);
  }
};

template <Readable E>
struct Codec<std::vector<E>> {
  static Result<std::vector<E>> read(const json::Value& v) {
    if (v.kind() != json::Kind::array) return json::invalid_type(v, "a sequence");
    std::vector<E> out;
    out.reserve(v.items().size());
    for (const auto& item : v.items()) {
      auto element = Codec<E>::read(item);
      if (!element) return element.error();
      out.push_back(std::move(*element));
    }
    return out;
  }
  static nlohmann::ordered_json write(const std::vector<E>& list) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& element : list) out.push_back(Codec<E>::write(element));
    return out;
  }
  static bool read_fast(json::Cursor& c, std::vector<E>& out) {
    out.clear();
    if (!c.begin_array()) return false;
    if (c.close_if(']')) return true;
    const std::size_t first = c.position();
    for (bool more = true; more;) {
      if (!core::read_fast(c, out.emplace_back()) || !c.next(']', more)) return false;
      if (out.size() == 1 && more) reserve_for_the_rest(c, out, c.position() - first);
    }
    return true;
  }
  // The list of a file's records, right under its root, takes most of the
  // text: room for as many records as the rest of the text holds, judging by
  // the first one, saves growing it step by step. Lists deeper down, and
  // lists of small elements, grow as they go.
  static void reserve_for_the_rest(const json::Cursor& c, std::vector<E>& out,
                                   std::size_t first_size) {
    constexpr std::size_t kSmallestRecord = 128;
    if (c.depth() > 2 || first_size < kSmallestRecord) return;
    out.reserve(1 + (c.text().size() - c.position()) / first_size);
  }
  template <class W>
  static void write_text(W& w, const std::vector<E>& list) {
    w.begin_array();
    for (const auto& element : list) core::write_text(w, element);
    w.end_array();
  }
};

namespace detail {

template <class Map>
struct TextMapCodec {
  using V = typename Map::mapped_type;
  static Result<Map> read(const json::Value& v) {
    if (v.kind() != json::Kind::object) return json::invalid_type(v, "a map");
    Map out;
    for (const auto& member : v.members()) {
      auto value = Codec<V>::read(member.value);
      if (!value) return value.error();
      out.insert_or_assign(member.key, std::move(*value));
    }
    return out;
  }
  static nlohmann::ordered_json write(const Map& map) {
    auto out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : map) out[key] = Codec<V>::write(value);
    return out;
  }
  static bool read_fast(json::Cursor& c, Map& out) {
    out.clear();
    if (!c.begin_object()) return false;
    if (c.close_if('}')) return true;
    for (bool more = true; more;) {
      json::RawString key;
      V value{};
      if (!c.key(key) || !core::read_fast(c, value)) return false;
      out.insert_or_assign(json::Cursor::decoded(key), std::move(value));
      if (!c.next('}', more)) return false;
    }
    return true;
  }
  template <class W>
  static void write_text(W& w, const Map& map) {
    w.begin_object();
    for (const auto& [key, value] : map) {
      w.key(key);
      core::write_text(w, value);
    }
    w.end_object();
  }
};

}  // namespace detail

template <Readable V>
struct Codec<std::map<std::string, V>> : detail::TextMapCodec<std::map<std::string, V>> {};

template <Readable V>
struct Codec<std::unordered_map<std::string, V>>
    : detail::TextMapCodec<std::unordered_map<std::string, V>> {};

template <>
struct Codec<json::Value> {
  static Result<json::Value> read(const json::Value& v) { return v; }
  static nlohmann::ordered_json write(const json::Value& v) { return json::to_ordered_json(v); }
};

// The value at the cursor read through the document: passed over (and so
// checked), parsed alone and read by the codec's document reader. False when
// either fails.
template <Readable T>
bool read_via_document(json::Cursor& c, T& out) {
  c.peek();
  const std::size_t start = c.position();
  if (!c.skip_value()) return false;
  auto value = json::parse(c.text().substr(start, c.position() - start));
  if (!value) return false;
  auto read = Codec<T>::read(*value);
  if (!read) return false;
  out = std::move(*read);
  return true;
}

template <class T>
bool read_fast(json::Cursor& c, T& out) {
  if constexpr (requires { Codec<T>::read_fast(c, out); }) {
    return Codec<T>::read_fast(c, out);
  } else {
    return read_via_document(c, out);
  }
}

template <class W, class T>
void write_text(W& w, const T& value) {
  if constexpr (requires { Codec<T>::write_text(w, value); }) {
    Codec<T>::write_text(w, value);
  } else {
    w.document(Codec<T>::write(value));
  }
}

}  // namespace quillet::core
