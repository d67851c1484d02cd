// Unions and enumerations for record tables.
//
// Tagged union: a struct holding a std::variant of record types, told apart by
// a tag key that may stand anywhere in the object and is written first:
//
//   struct PowerElement {
//     std::variant<Text, Tab> step;
//     static auto describe() {
//       using namespace quillet::core::fields;
//       return tagged("PowerElement", "type", &PowerElement::step,
//                     alternative<Text>("text", "Text"), alternative<Tab>("tab", "Tab"));
//     }
//   };
//
// It also reads the array form [tag, fields...]. `.with_index_tags()` lets the
// tag also be the alternative's position (0, 1, ...). Errors: "missing field
// `type`", "duplicate field `type`", "unknown variant `x`, expected one of ...",
// "invalid type: ..., expected internally tagged enum PowerElement", "invalid
// length 0, expected struct variant PowerElement::Text with 2 elements".
//
// Untagged union: `untagged("JsonSnippetValue", &JsonSnippetValue::value)` tries
// the variant's alternatives in order; none fits: "data did not match any
// variant of untagged enum JsonSnippetValue".
//
// Enumeration written as its name: declare, next to the enum,
//   inline auto describe_enum(FileType) { return enumeration<FileType>("FileType",
//       "Snippets", "GeniusSnippets"); }
// (values in the order of the enumerators, which count from 0).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/record.h"

namespace quillet::core {

namespace detail {

// Reads a variant name (and, when `index_tags`, a position) as an index into
// `names`.
Result<std::size_t> read_variant_tag(const json::Value& v, std::span<const std::string_view> names,
                                     bool index_tags, std::string_view expected);

// The index of a string token among `names`; none when it is not a string or
// names none of them.
std::optional<std::size_t> read_variant_name_fast(json::Cursor& c,
                                                  std::span<const std::string_view> names);

}  // namespace detail

template <class A>
struct Alternative {
  std::string_view tag;
  std::string_view name;
};

template <class U, class... A>
class TaggedUnionDef {
 public:
  using Variant = std::variant<A...>;
  static constexpr std::size_t size = sizeof...(A);

  TaggedUnionDef(std::string_view name, std::string_view tag_key, Variant U::*member,
                 Alternative<A>... alternatives)
      : name_(name),
        tag_key_(tag_key),
        member_(member),
        tags_{alternatives.tag...},
        names_{alternatives.name...} {}

  TaggedUnionDef with_index_tags() const {
    TaggedUnionDef copy = *this;
    copy.index_tags_ = true;
    return copy;
  }

  Result<U> read(const json::Value& v) const {
    if (v.kind() == json::Kind::object) {
      const json::Value* tag = nullptr;
      for (const auto& member : v.members()) {
        if (member.key != tag_key_) continue;
        if (tag != nullptr) return json::duplicate_field(tag_key_);
        tag = &member.value;
      }
      if (tag == nullptr) return json::missing_field(tag_key_);
      auto index = read_tag(*tag);
      if (!index) return index.error();
      return read_alternative(
          *index, [&](const auto& def) { return def.read_members(v.members(), tag_key_); });
    }
    if (v.kind() == json::Kind::array) {
      const auto& items = v.items();
      if (items.empty()) return json::missing_field(tag_key_);
      auto index = read_tag(items.front());
      if (!index) return index.error();
      const std::string expected =
          "struct variant " + std::string(name_) + "::" + std::string(names_[*index]);
      return read_alternative(*index, [&](const auto& def) {
        return def.read_items(std::span(items).subspan(1), expected);
      });
    }
    return json::invalid_type(v, "internally tagged enum " + std::string(name_));
  }

  nlohmann::ordered_json write(const U& u) const {
    const Variant& value = u.*member_;
    auto out = nlohmann::ordered_json::object();
    out[std::string(tag_key_)] = std::string(tags_[value.index()]);
    std::visit(
        [&](const auto& alternative) {
          descriptor<std::decay_t<decltype(alternative)>>().write_fields(out, alternative);
        },
        value);
    return out;
  }

  // The object form whose first member is the tag, given by name, straight
  // from the text; every other form is read through the document.
  bool read_fast(json::Cursor& c, U& out) const {
    const json::Cursor::Mark start = c.mark();
    json::RawString key;
    if (c.peek() == '{' && c.begin_object() && c.peek() == '"' && c.key(key) &&
        json::key_equals(key, tag_key_)) {
      if (const auto index = detail::read_variant_name_fast(c, tags_)) {
        return read_alternative_fast(*index, c, out);
      }
    }
    c.reset(start);
    return read_via_document(c, out);
  }

  template <class W>
  void write_text(W& w, const U& u) const {
    const Variant& value = u.*member_;
    w.begin_object();
    w.key(tag_key_);
    w.string(tags_[value.index()]);
    std::visit(
        [&](const auto& alternative) {
          descriptor<std::decay_t<decltype(alternative)>>().write_text_fields(w, alternative);
        },
        value);
    w.end_object();
  }

 private:
  Result<std::size_t> read_tag(const json::Value& tag) const {
    return detail::read_variant_tag(tag, tags_, index_tags_, "variant identifier");
  }

  template <class Read>
  Result<U> read_alternative(std::size_t index, Read&& read) const {
    Result<U> out = Error(std::string());
    std::size_t i = 0;
    (void)((i++ == index ? (out = wrap<A>(read(descriptor<A>())), true) : false) || ...);
    return out;
  }

  template <class Alt>
  bool read_one_alternative_fast(json::Cursor& c, U& out) const {
    Alt alternative{};
    if (!descriptor<Alt>().read_members_fast(c, alternative, tag_key_, /*after_member=*/true)) {
      return false;
    }
    out.*member_ = std::move(alternative);
    return true;
  }

  bool read_alternative_fast(std::size_t index, json::Cursor& c, U& out) const {
    bool read = false;
    std::size_t i = 0;
    (void)((i++ == index ? (read = read_one_alternative_fast<A>(c, out), true) : false) || ...);
    return read;
  }

  template <class Alt>
  Result<U> wrap(Result<Alt> alternative) const {
    if (!alternative) return alternative.error();
    U out{};
    out.*member_ = std::move(*alternative);
    return out;
  }

  std::string_view name_;
  std::string_view tag_key_;
  Variant U::*member_;
  std::array<std::string_view, size> tags_;
  std::array<std::string_view, size> names_;
  bool index_tags_ = false;
};

template <class U, class... A>
class UntaggedUnionDef {
 public:
  using Variant = std::variant<A...>;

  UntaggedUnionDef(std::string_view name, Variant U::*member) : name_(name), member_(member) {}

  Result<U> read(const json::Value& v) const {
    std::optional<U> out;
    (void)(try_read<A>(v, out) || ...);
    if (!out) return json::no_untagged_match(name_);
    return std::move(*out);
  }

  nlohmann::ordered_json write(const U& u) const {
    return std::visit(
        [](const auto& alternative) {
          return Codec<std::decay_t<decltype(alternative)>>::write(alternative);
        },
        u.*member_);
  }

  template <class W>
  void write_text(W& w, const U& u) const {
    std::visit([&](const auto& alternative) { core::write_text(w, alternative); }, u.*member_);
  }

 private:
  template <class Alt>
  bool try_read(const json::Value& v, std::optional<U>& out) const {
    auto r = Codec<Alt>::read(v);
    if (!r) return false;
    out.emplace();
    (*out).*member_ = std::move(*r);
    return true;
  }

  std::string_view name_;
  Variant U::*member_;
};

template <class E, std::size_t N>
class EnumDef {
 public:
  EnumDef(std::string_view name, std::array<std::string_view, N> values)
      : name_(name), values_(values) {}

  Result<E> read(const json::Value& v) const {
    auto index = detail::read_variant_tag(v, values_, false, "enum " + std::string(name_));
    if (!index) return index.error();
    return static_cast<E>(*index);
  }

  nlohmann::ordered_json write(E e) const {
    return std::string(values_.at(static_cast<std::size_t>(e)));
  }

  bool read_fast(json::Cursor& c, E& out) const {
    const auto index = detail::read_variant_name_fast(c, values_);
    if (!index) return false;
    out = static_cast<E>(*index);
    return true;
  }

  template <class W>
  void write_text(W& w, E e) const {
    w.string(values_.at(static_cast<std::size_t>(e)));
  }

 private:
  std::string_view name_;
  std::array<std::string_view, N> values_;
};

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires(E e) {
  describe_enum(e);
};

template <DescribedEnum E>
struct Codec<E> {
  static const auto& description() {
    static const auto d = describe_enum(E{});
    return d;
  }
  static Result<E> read(const json::Value& v) { return description().read(v); }
  static nlohmann::ordered_json write(const E& e) { return description().write(e); }
  static bool read_fast(json::Cursor& c, E& out) { return description().read_fast(c, out); }
  template <class W>
  static void write_text(W& w, const E& e) {
    description().write_text(w, e);
  }
};

namespace fields {

template <class A>
Alternative<A> alternative(std::string_view tag, std::string_view name) {
  return Alternative<A>{tag, name};
}

template <class U, class... A>
TaggedUnionDef<U, A...> tagged(std::string_view name, std::string_view tag_key,
                               std::variant<A...> U::*member, Alternative<A>... alternatives) {
  return TaggedUnionDef<U, A...>(name, tag_key, member, alternatives...);
}

template <class U, class... A>
UntaggedUnionDef<U, A...> untagged(std::string_view name, std::variant<A...> U::*member) {
  return UntaggedUnionDef<U, A...>(name, member);
}

template <class E, class... S>
EnumDef<E, sizeof...(S)> enumeration(std::string_view name, S... values) {
  return EnumDef<E, sizeof...(S)>(name, {std::string_view(values)...});
}

}  // namespace fields

}  // namespace quillet::core
