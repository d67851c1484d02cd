// The direct text paths of the record readers and writers against the
// document paths, on generated records of every field kind and on generated
// damage to their texts.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/record_variants.h"
#include "core/support/fast_path_checks.h"

namespace quillet::core {
namespace {

using testing::TextMaker;

enum class Colour { red, green, blue };
// Names belong to the enumerators by position, so both lists must keep the same order. The
// argument serves only to select the overload by type.
inline auto describe_enum(Colour) {
  return fields::enumeration<Colour>("Colour", "red", "green", "blue");
}

struct Inner {
  std::string text;
  std::optional<std::string> note;
  std::uint32_t count = 0;
  bool flag = false;

  static auto describe() {
    using namespace fields;
    // The default 7 for `count` differs from the member's own 0 on purpose of comparison: a reader
    // that left a missing count untouched would give another record than one that applied the
    // default.
    return record<Inner>("Inner", field("text", &Inner::text), optional("note", &Inner::note),
                         field("count", &Inner::count, 7u), field("flag", &Inner::flag, false));
  }
  // Outer's defaulted comparison needs one on every type nested in it; without this one, Outer's
  // would be deleted.
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Say {
  std::string words;
  bool loud = false;
  static auto describe() {
    using namespace fields;
    return record<Say>("Say", field("words", &Say::words), field("loud", &Say::loud, false));
  }
  friend bool operator==(const Say&, const Say&) = default;
};

// Has no fields, so as a step it consists of the tag alone, as in `["pause"]`.
struct Pause {
  static auto describe() { return fields::record<Pause>("Pause"); }
  friend bool operator==(const Pause&, const Pause&) = default;
};

struct Jump {
  std::uint64_t to = 0;
  std::optional<std::string> label;
  static auto describe() {
    using namespace fields;
    return record<Jump>("Jump", field("to", &Jump::to),
                        optional("label", &Jump::label, WriteAbsent::null));
  }
  friend bool operator==(const Jump&, const Jump&) = default;
};

struct Step {
  std::variant<Say, Pause, Jump> step;
  static auto describe() {
    using namespace fields;
    // Alternatives are counted from 0 in this order and index tags are allowed, so
    // `{"kind":2,"to":1}` is a Jump. Reordering the list changes what a numeric tag means.
    return tagged("Step", "kind", &Step::step, alternative<Say>("say", "Say"),
                  alternative<Pause>("pause", "Pause"), alternative<Jump>("jump", "Jump"))
        .with_index_tags();
  }
  friend bool operator==(const Step&, const Step&) = default;
};

// Brings the field kinds together in one record: plain and optional values, lists, a map, an
// enumeration, nested records and a tagged union. A new kind of field has to be added here and in
// make_outer to be covered by the generated records.
struct Outer {
  std::string id;
  std::vector<std::string> tags;
  std::vector<Inner> inners;
  std::map<std::string, std::string> names;
  std::vector<Step> steps;
  Colour colour = Colour::red;
  std::optional<std::uint64_t> big;
  std::int32_t delta = 0;
  std::optional<std::string> owner;

  static auto describe() {
    using namespace fields;
    return record<Outer>("Outer", field("id", &Outer::id), field("tags", &Outer::tags),
                         field("inners", &Outer::inners),
                         field("names", &Outer::names, std::map<std::string, std::string>{}),
                         field("steps", &Outer::steps), field("colour", &Outer::colour),
                         optional("big", &Outer::big), field("delta", &Outer::delta, 0),
                         optional("owner", &Outer::owner, WriteAbsent::null));
  }
  friend bool operator==(const Outer&, const Outer&) = default;
};

// `broken` is passed on only for `id` and the text of each Inner; the other texts are drawn
// without it.
Outer make_outer(TextMaker& make, bool broken) {
  Outer outer;
  outer.id = make.text(broken);
  outer.tags = make.texts();
  for (int i = make.pick(0, 3); i > 0; --i) {
    // Inner is filled by position, so the arguments follow its member order. The cast keeps the
    // value modulo 2^32, which always fits `count`.
    outer.inners.push_back(Inner{make.text(broken), make.maybe_text(),
                                 static_cast<std::uint32_t>(make.number()), make.coin()});
  }
  // The right side of an assignment is evaluated first, so the value is drawn before its key. A
  // key drawn twice overwrites the earlier entry, leaving fewer names than rounds.
  for (int i = make.pick(0, 2); i > 0; --i) outer.names[make.text()] = make.text();
  for (int i = make.pick(0, 3); i > 0; --i) {
    switch (make.pick(0, 2)) {
      case 0:
        outer.steps.push_back(Step{Say{make.text(), make.coin()}});
        break;
      case 1:
        outer.steps.push_back(Step{Pause{}});
        break;
      default:
        outer.steps.push_back(Step{Jump{make.number(), make.maybe_text()}});
    }
  }
  // The range has to follow the enumerators of Colour, since the cast itself checks nothing.
  outer.colour = static_cast<Colour>(make.pick(0, 2));
  if (make.coin()) outer.big = make.number();
  outer.delta = make.pick(-5, 5);
  outer.owner = make.maybe_text();
  return outer;
}

TEST(RecordFastPaths, AgreeWithTheDocumentOnGeneratedRecords) {
  testing::expect_fast_paths_agree<Outer>([](TextMaker& m) { return make_outer(m, false); }, 300, 6,
                                          1);
}

TEST(RecordFastPaths, AgreeOnWritesOfTextsThatAreNotUtf8) {
  TextMaker maker(2);
  // One maker serves the whole loop, so every record draws on from where the one before stopped.
  // Only writing is compared here.
  for (int i = 0; i < 200; ++i) testing::expect_same_write(make_outer(maker, true));
}

TEST(RecordFastPaths, AgreeOnListsAndOnFormsLeftToTheDocument) {
  using testing::expect_same_read;
  for (const char* text : {
           R"([{"text":"a"},["b",null,3,true],{"flag":true,"text":"c","count":0}])",
           R"([{"text":"a","text":"b"}])",
           R"([{"note":"n"}])",
           R"([{"text":"a","count":-0}])",
           R"([{"text":"a","count":1.0}])",
           R"([{"text":"a","count":4294967296}])",
           R"([{"text":"a","flag":null}])",
           R"([{"te\u0078t":"a","unknown":{"deep":[1,2,{"x":null}]}}])",
           R"([["a"],["a",null,1,true,5]])",
           "[]",
           " [ ] ",
       }) {
    expect_same_read<std::vector<Inner>>(text);
  }
  // The tag may come after other members, be a number or be repeated. `Say` differs from a known
  // tag in case alone, and 3 is one past the last index.
  for (const char* text : {
           R"([{"kind":"say","words":"w"},{"words":"w","kind":"say"},{"kind":2,"to":1}])",
           R"([["say","w",true],["pause"],["jump",3,null]])",
           R"([{"kind":"say","words":"w","kind":"say"}])",
           R"([{"kind":"pause","kind":"pause"}])",
           R"([{"kind":"pause","other":1}])",
           R"([{"kind":"Say","words":"w"}])",
           R"([{"kind":3}])",
           R"([{"words":"w"}])",
           R"([{"kind":"jump","to":1,"label":"x","label":null}])",
           R"(["say"])",
       }) {
    expect_same_read<std::vector<Step>>(text);
  }
  // The repeated `b` tests which value is kept, and the keys arrive unsorted although std::map
  // orders them.
  for (const char* text : {R"({"b":"1","a":"2","b":"3"})", R"({"a":1})", "{}", "[]"}) {
    expect_same_read<std::map<std::string, std::string>>(text);
  }
  for (const char* text : {R"(["red","blue"])", R"(["Red"])", "[0]"}) {
    expect_same_read<std::vector<Colour>>(text);
  }
}

}  // namespace
}  // namespace quillet::core
