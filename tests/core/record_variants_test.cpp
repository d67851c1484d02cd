/*
 * Checks values that can take one of several shapes: unions told apart by a tag, unions without
 * one, and enumerations given by name. expect_reads pairs a text with its expected error, empty
 * when it has to read. rewritten reads a text and returns it as written again, which shows the one
 * form that is written whatever form was read.
 */
#include "core/record_variants.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/support/record_cases.h"

namespace quillet::core {
namespace {

struct Text {
  std::string content;
  bool secret = false;
  static auto describe() {
    using namespace fields;
    return record<Text>("Text", field("content", &Text::content),
                        field("secret", &Text::secret, false));
  }
};

// With no fields, its object form ignores all members but the tag, and its array form is the tag
// alone.
struct Tab {
  static auto describe() { return fields::record<Tab>("Tab"); }
};

struct Shot {
  std::optional<std::string> path;
  static auto describe() {
    using namespace fields;
    return record<Shot>("Shot", optional("path", &Shot::path, WriteAbsent::null));
  }
};

struct Step {
  std::variant<Text, Tab, Shot> value;
  static auto describe() {
    using namespace fields;
    // The first string of an alternative is the tag in the text; the second appears in errors, as
    // in `Step::Text`.
    return tagged("Step", "type", &Step::value, alternative<Text>("text", "Text"),
                  alternative<Tab>("tab", "Tab"), alternative<Shot>("shot", "Shot"));
  }
};

struct Action {
  std::variant<Text, Tab, Shot> value;
  static auto describe() {
    using namespace fields;
    // Same alternatives as Step, but the tag may also be an index, 0 to 2 in this order. Step
    // refuses a numeric tag.
    return tagged("Action", "action", &Action::value, alternative<Text>("text", "Text"),
                  alternative<Tab>("tab", "Tab"), alternative<Shot>("shot", "Shot"))
        .with_index_tags();
  }
};

struct Replacement {
  std::string replacement;
  std::optional<std::string> trigger;
  static auto describe() {
    using namespace fields;
    return record<Replacement>("Replacement", field("replacement", &Replacement::replacement),
                               optional("trigger", &Replacement::trigger));
  }
};

struct ImportValue {
  std::variant<std::string, Replacement> value;
  // Without a tag the order of the variant's types decides: a string is tried first, then
  // Replacement.
  static auto describe() { return fields::untagged("ImportValue", &ImportValue::value); }
};

enum class Kind { first, second, third };
auto describe_enum(Kind) {
  // The names follow the order of the enumerators, and their case counts when reading.
  return fields::enumeration<Kind>("Kind", "First", "Second", "Third");
}

using testing::expect_reads;
using testing::rewritten;

TEST(TaggedUnion, ReadRules) {
  // The tag may stand after the fields, so `content` cannot be judged until the whole object has
  // been searched for `type`. In the array form the tag comes first and is not counted:
  // `["text","c",true,1]` has length 3 against the 2 fields of Text, and `["text"]` has length 0.
  expect_reads<Step>({
      {R"({"type":"text","content":"c"})", ""},
      {R"({"content":"c","type":"text"})", ""},
      {R"({"type":"tab","content":"ignored","x":[1]})", ""},
      {R"({"type":"shot"})", ""},
      {R"({"content":"c"})", "missing field `type`"},
      {R"({"type":"text","type":"text","content":"c"})", "duplicate field `type`"},
      {R"({"type":"text","content":"c","content":"d"})", "duplicate field `content`"},
      {R"({"type":"Text","content":"c"})",
       "unknown variant `Text`, expected one of `text`, `tab`, `shot`"},
      {R"({"type":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"({"type":"text"})", "missing field `content`"},
      {R"({"type":"text","content":"c","secret":null})", "invalid type: null, expected a boolean"},
      {R"("text")", "invalid type: string \"text\", expected internally tagged enum Step"},
      {R"(null)", "invalid type: null, expected internally tagged enum Step"},
      {R"(["text","c"])", ""},
      {R"(["text","c",true])", ""},
      {R"(["tab"])", ""},
      {R"(["shot"])", ""},
      {R"([])", "missing field `type`"},
      {R"(["text"])", "invalid length 0, expected struct variant Step::Text with 2 elements"},
      {R"(["text","c",true,1])",
       "invalid length 3, expected struct variant Step::Text with 2 elements"},
      {R"(["shot",null,1])", "invalid length 2, expected struct variant Step::Shot with 1 element"},
  });
  // An index past the end, such as 3, is a wrong value, but -1 is not accepted as an index at all
  // and is a wrong type.
  expect_reads<Action>({
      {R"({"action":1})", ""},
      {R"({"action":2,"path":null})", ""},
      {R"({"action":3})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"action":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"action":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"([0,"c"])", ""},
  });
}

TEST(TaggedUnion, WritesTagFirstAndEveryField) {
  // Writing always gives an object with the tag first. Unknown members are dropped, the default of
  // `secret` is written out, and an array such as `["tab"]` becomes an object too.
  EXPECT_EQ(rewritten<Step>(R"({"content":"c","x":1,"type":"text"})"),
            R"({"type":"text","content":"c","secret":false})");
  EXPECT_EQ(rewritten<Step>(R"(["tab"])"), R"({"type":"tab"})");
  EXPECT_EQ(rewritten<Step>(R"({"type":"shot"})"), R"({"type":"shot","path":null})");
  // A tag read as the index 0 is written back as its name.
  EXPECT_EQ(rewritten<Action>(R"({"action":0,"content":"c"})"),
            R"({"action":"text","content":"c","secret":false})");
}

TEST(UntaggedUnion, TriesAlternativesInOrder) {
  // When no alternative fits, one general message is given. `{"trigger":"t"}` fails because
  // `replacement` is missing, yet the message does not say so.
  expect_reads<ImportValue>({
      {R"("plain")", ""},
      {R"({"replacement":"r","trigger":null})", ""},
      {R"({"trigger":"t"})", "data did not match any variant of untagged enum ImportValue"},
      {R"(5)", "data did not match any variant of untagged enum ImportValue"},
      {R"(null)", "data did not match any variant of untagged enum ImportValue"},
  });
  EXPECT_EQ(rewritten<ImportValue>(R"("plain")"), R"("plain")");
  // An absent `trigger` is left out, whereas `path` of Shot is written as null because its
  // description asks for that.
  EXPECT_EQ(rewritten<ImportValue>(R"({"x":1,"replacement":"r"})"), R"({"replacement":"r"})");
}

TEST(Enumeration, ReadsAndWritesNames) {
  // An enumeration takes names only; a number is refused even where it would be a valid position.
  expect_reads<Kind>({
      {R"("Second")", ""},
      {R"("second")", "unknown variant `second`, expected one of `First`, `Second`, `Third`"},
      {R"(1)", "invalid type: integer `1`, expected enum Kind"},
  });
  EXPECT_EQ(*parse_record<Kind>(R"("Third")"), Kind::third);
  EXPECT_EQ(rewritten<Kind>(R"("First")"), R"("First")");
}

}  // namespace
}  // namespace quillet::core
