/*
 * Checks how JSON text becomes a record, or which exact error comes back. expect_reads takes pairs
 * of a text and the expected error, where an empty error means the text has to read. A record can
 * be given as an object, matched by key, or as an array, matched by the position of the field in
 * describe(). parse_record starts from text and read_value from a value already parsed, and both
 * report mistakes in the same words.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"
#include "core/support/record_cases.h"

namespace quillet::core {
namespace {

struct Window {
  std::string title;
  std::string class_name;

  static auto describe() {
    using namespace fields;
    return record<Window>("Window", field("title", &Window::title),
                          field("className", &Window::class_name));
  }
};

// `id`, `tags` and `useCount` have to be present in an object. `title` may be missing because it
// is optional, `disabled` and `windows` because they have defaults.
struct Entry {
  std::string id;
  std::optional<std::string> title;
  std::vector<std::string> tags;
  std::uint32_t use_count = 0;
  bool disabled = false;
  std::vector<Window> windows;

  static auto describe() {
    using namespace fields;
    return record<Entry>("Entry", field("id", &Entry::id), optional("title", &Entry::title),
                         field("tags", &Entry::tags), field("useCount", &Entry::use_count),
                         field("disabled", &Entry::disabled, false),
                         field("windows", &Entry::windows, std::vector<Window>{}));
  }
};

struct Update {
  std::optional<std::string> name;
  std::optional<bool> disabled;

  static auto describe() {
    using namespace fields;
    // Without all_positions_required the array form could leave off optional fields at the end;
    // with it `["n"]` is refused, while the object `{}` still reads.
    return record<Update>("Update", optional("name", &Update::name),
                          optional("disabled", &Update::disabled))
        .all_positions_required();
  }
};

struct Limits {
  std::uint64_t big = 0;
  std::int64_t offset = 0;
  double ratio = 0;
  std::map<std::string, std::string> names;

  static auto describe() {
    using namespace fields;
    // Every field has a default, so a case can name just the one it is about.
    return record<Limits>("Limits", field("big", &Limits::big, 0u),
                          field("offset", &Limits::offset, 0), field("ratio", &Limits::ratio, 0.0),
                          field("names", &Limits::names, std::map<std::string, std::string>{}));
  }
};

using testing::expect_reads;

TEST(RecordRead, ObjectFormRules) {
  // Unknown keys are skipped, even when repeated, but a known key given twice is an error, even if
  // its first value was null. When several fields are missing, the first in description order is
  // named: `{"id":"a"}` lacks both `tags` and `useCount` and reports `tags`. A default covers an
  // absent key, not a null, so `"disabled":null` is a type error.
  expect_reads<Entry>({
      {R"({"id":"a","tags":[],"useCount":1})", ""},
      {R"({"useCount":1,"tags":["x"],"id":"a","extra":{"deep":[1,{"k":null}]}})", ""},
      {R"({"id":"a","tags":[],"useCount":1,"title":null})", ""},
      {R"({"id":"a","x":1,"x":[2],"tags":[],"useCount":1})", ""},
      {R"({"tags":[],"useCount":1})", "missing field `id`"},
      {R"({"id":"a"})", "missing field `tags`"},
      {R"({"id":"a","tags":[],"usecount":1})", "missing field `useCount`"},
      {R"({"id":"a","id":"b","tags":[],"useCount":1})", "duplicate field `id`"},
      {R"({"id":"a","title":null,"title":"t","tags":[],"useCount":1})", "duplicate field `title`"},
      {R"({"id":"a","tags":[],"useCount":1,"disabled":null})",
       "invalid type: null, expected a boolean"},
      {R"({"id":null,"tags":[],"useCount":1})", "invalid type: null, expected a string"},
      {R"({"id":5,"tags":[],"useCount":1})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"a","tags":"x","useCount":1})", "invalid type: string \"x\", expected a sequence"},
      {R"({"id":"a","tags":[true],"useCount":1})",
       "invalid type: boolean `true`, expected a string"},
      {R"({"id":"a","tags":[],"useCount":1,"windows":[{"title":"t"}]})",
       "missing field `className`"},
      {R"("x")", "invalid type: string \"x\", expected struct Entry"},
      {R"(null)", "invalid type: null, expected struct Entry"},
      {R"(12)", "invalid type: integer `12`, expected struct Entry"},
      {R"({"id":"a","tags":[],"useCount":1,"windows":[7]})",
       "invalid type: integer `7`, expected struct Window"},
  });
}

TEST(RecordRead, IntegerRange) {
  // 4294967295 is the largest u32, and the next number is refused as an invalid value. A number
  // written with a fraction or an exponent counts as floating point even when it is whole, so 1.0
  // and 1e3 are an invalid type instead, and 1e3 is reported as 1000.0.
  expect_reads<Entry>({
      {R"({"id":"a","tags":[],"useCount":4294967295})", ""},
      {R"({"id":"a","tags":[],"useCount":0})", ""},
      {R"({"id":"a","tags":[],"useCount":-0})", ""},
      {R"({"id":"a","tags":[],"useCount":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"a","tags":[],"useCount":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","tags":[],"useCount":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"id":"a","tags":[],"useCount":1.0})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"id":"a","tags":[],"useCount":1e3})",
       "invalid type: floating point `1000.0`, expected u32"},
      {R"({"id":"a","tags":[],"useCount":"1"})", "invalid type: string \"1\", expected u32"},
  });
  // 18446744073709551616 is 2^64, which no 64-bit integer holds, so it arrives as floating point
  // and is a wrong type. 9223372036854775808 is 2^63, which still fits an unsigned integer, so for
  // an i64 it is a wrong value. An f64 accepts the integer 2, and a map, unlike a record, accepts
  // a repeated key.
  expect_reads<Limits>({
      {R"({"big":18446744073709551615,"offset":-9223372036854775808})", ""},
      {R"({"big":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {R"({"big":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"offset":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"ratio":2})", ""},
      {R"({"ratio":"2"})", "invalid type: string \"2\", expected f64"},
      {R"({"names":{"a":"1","a":"2"}})", ""},
      {R"({"names":{"a":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"names":[]})", "invalid type: sequence, expected a map"},
  });
}

TEST(RecordRead, ArrayForm) {
  // `useCount` is the fourth field and the last required one, so four elements are enough and
  // three are not. More than six are refused too, and the message names the full six either way.
  // The rule holds again for each nested record: `["w"]` has one of the two elements of Window.
  expect_reads<Entry>({
      {R"(["a",null,[],1])", ""},
      {R"(["a","t",[],1,true,[["w","c"]]])", ""},
      {R"(["a",null,[]])", "invalid length 3, expected struct Entry with 6 elements"},
      {R"([])", "invalid length 0, expected struct Entry with 6 elements"},
      {R"(["a",null,[],1,true,[],"more"])",
       "invalid length 7, expected struct Entry with 6 elements"},
      {R"(["a",null,[],1,true,[["w"]]])",
       "invalid length 1, expected struct Window with 2 elements"},
  });
  expect_reads<Update>({
      {R"([null,null])", ""},
      {R"({})", ""},
      {R"(["n"])", "invalid length 1, expected struct Update with 2 elements"},
  });
}

TEST(RecordRead, WholeTextRules) {
  const char* good = R"({"id":"a","tags":[],"useCount":1})";
  // A byte that is not UTF-8 is refused wherever it stands, even after the end of the record,
  // whereas trailing whitespace is accepted.
  expect_reads<Entry>({
      {"\xEF\xBB\xBF{\"id\":\"a\",\"tags\":[],\"useCount\":1}",
       "parse error at line 1, column 1: a byte-order mark is not allowed"},
      {"{\"id\":\"\xC3\x28\",\"tags\":[],\"useCount\":1}", "stream did not contain valid UTF-8"},
      {"{\"id\":\"a\",\"tags\":[],\"useCount\":1} \xFF", "stream did not contain valid UTF-8"},
      {"{\"id\":\"a\",\"tags\":[],\"useCount\":1}  \n\t\r ", ""},
  });
  auto trailing = parse_record<Entry>(std::string(good) + " x");
  ASSERT_FALSE(trailing.ok());
  // The good text is 33 characters long and a space follows, which puts the `x` at column 35.
  EXPECT_NE(trailing.error().text().find("line 1, column 35"), std::string::npos)
      << trailing.error().text();
  auto malformed = parse_record<Entry>("{\n  \"id\": \"a\",\n  \"tags\": [,]\n}");
  ASSERT_FALSE(malformed.ok());
  // On the third line the bracket opens at column 11, so the stray comma is at column 12.
  EXPECT_NE(malformed.error().text().find("line 3, column 12"), std::string::npos)
      << malformed.error().text();
  // The brackets are balanced, so this is well-formed JSON and is refused for its depth alone.
  // Recursing once per level with no limit could exhaust the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(json::parse(deep).ok());
}

TEST(RecordRead, ValuesAndDefaults) {
  auto entry =
      parse_record<Entry>(R"({"id":"é","title":null,"tags":["x","x"],"useCount":4294967295})");
  ASSERT_TRUE(entry.ok()) << entry.error().text();
  EXPECT_EQ(entry->id, "é");
  EXPECT_FALSE(entry->title.has_value());
  // A list keeps repeated elements, unlike a set.
  EXPECT_EQ(entry->tags, (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(entry->use_count, 4294967295u);
  EXPECT_FALSE(entry->disabled);
  EXPECT_TRUE(entry->windows.empty());

  // The form is chosen anew at each level: here an array holds an Entry whose window is an object.
  auto from_array = parse_record<Entry>(R"(["i","t",[],2,true,[{"title":"w","className":"c"}]])");
  ASSERT_TRUE(from_array.ok()) << from_array.error().text();
  EXPECT_EQ(from_array->title, "t");
  EXPECT_TRUE(from_array->disabled);
  ASSERT_EQ(from_array->windows.size(), 1u);
  EXPECT_EQ(from_array->windows[0].class_name, "c");

  auto limits = parse_record<Limits>(R"({"names":{"a":"1","b":"x","a":"2"}})");
  ASSERT_TRUE(limits.ok());
  // For a key repeated in a map the last value wins, so "2" replaces "1".
  EXPECT_EQ(limits->names.at("a"), "2");
}

TEST(RecordRead, CommandArgumentsReadWithTheSameReaders) {
  auto args = json::parse(R"({"id":5,"snippet":{"id":"a","tags":[],"useCount":1},"n":3})");
  ASSERT_TRUE(args.ok());
  // find gives a pointer, null for a missing key as the last check shows, so it may be
  // dereferenced here only because the keys are known to be present.
  auto id = read_value<std::string>(*args->find("id"));
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error().text(), "invalid type: integer `5`, expected a string");
  EXPECT_TRUE(read_value<Entry>(*args->find("snippet")).ok());
  EXPECT_EQ(*read_value<std::uint64_t>(*args->find("n")), 3u);
  EXPECT_EQ(args->find("missing"), nullptr);
}

}  // namespace
}  // namespace quillet::core
