/*
 * Pins down the JSON form of a snippets file and of the create and update payloads. Text goes in
 * through parse_snippet_data or core::read_value, and the tests compare the fields that come out,
 * or the exact error text, with literals. The builders at the top supply valid settings and a
 * snippet that lacks just its use count, so a case adds only the member it is about. The way back
 * is checked through serialize_snippet_data for a whole file and write_snippet for a single
 * snippet.
 */
#include "storage/snippet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_parse.h"

namespace quillet::storage {
namespace {

// Binary mode keeps line endings as they are on disk, which the byte comparison needs. A file that
// cannot be opened gives an empty string and no error here, so a missing fixture shows up in the
// caller's checks.
std::string fixture(const char* name) {
  std::ifstream in(std::string(QUILLET_FIXTURES) + "/storage/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The six settings keys that must be present.
constexpr const char* kRequiredSettings =
    R"({"triggerDelay": 100, "maxSuggestions": 5, "autoStart": false, "showTrayIcon": true,)"
    R"( "snippetsPath": "", "expandOnType": false})";

// A snippets.json holding one snippet object whose members are `members`.
std::string file_with_snippet(const std::string& members) {
  // The members are pasted in unparsed, so a caller can build invalid or repeated ones. The result
  // starts with `{`, which the foreign-key test relies on when it cuts off the first character.
  return R"({"snippets": [{)" + members + R"(}], "settings": )" + kRequiredSettings + "}";
}

// Holds no `useCount`: the cases append it after a comma, and one that misspells it gets the
// missing-field error.
constexpr const char* kSnippetMembers =
    R"("id": "1", "name": "n", "abbreviation": "a", "content": "c", "tags": [],)"
    R"( "createdAt": "t", "updatedAt": "t")";

TEST(SnippetFile, FixtureRoundTripsByteForByte) {
  const std::string text = fixture("snippets.json");
  auto data = parse_snippet_data(text);
  ASSERT_TRUE(data.ok()) << data.error().text();
  ASSERT_EQ(data->snippets.size(), 2u);
  // These are 2^32-1 and 2^64-1. Reading the second through a double would round it to
  // 18446744073709551616, so this also shows that integers keep their full width.
  EXPECT_EQ(data->snippets[0].use_count, 4294967295u);
  EXPECT_EQ(data->settings.max_suggestions, 18446744073709551615u);
  auto written = serialize_snippet_data(*data);
  ASSERT_TRUE(written.ok());
  // Comparing the whole text fixes member order, indentation and line ends as well as the values.
  EXPECT_EQ(*written, text);
}

TEST(SnippetFile, ReadsOrFailsAsWhole) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: reads
  };
  const std::string snippet = kSnippetMembers;
  // Cases sit on both sides of a limit: 4294967295 reads, while 4294967296 is refused instead of
  // wrapping to 0. The expected texts name the type or the element count, so renaming a described
  // struct or adding a field to it changes them.
  const std::vector<Case> cases = {
      {"largest use count", file_with_snippet(snippet + R"(, "useCount": 4294967295)"), ""},
      {"use count too large", file_with_snippet(snippet + R"(, "useCount": 4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {"negative use count", file_with_snippet(snippet + R"(, "useCount": -1)"),
       "invalid value: integer `-1`, expected u32"},
      {"fractional use count", file_with_snippet(snippet + R"(, "useCount": 1.5)"),
       "invalid type: floating point `1.5`, expected u32"},
      {"key differing in case only", file_with_snippet(snippet + R"(, "usecount": 1)"),
       "missing field `useCount`"},
      {"repeated key", file_with_snippet(snippet + R"(, "useCount": 1, "name": "x")"),
       "duplicate field `name`"},
      {"null disabled", file_with_snippet(snippet + R"(, "useCount": 1, "disabled": null)"),
       "invalid type: null, expected a boolean"},
      {"no settings", R"({"snippets": []})", "missing field `settings`"},
      {"no snippets", std::string(R"({"settings": )") + kRequiredSettings + "}",
       "missing field `snippets`"},
      {"root as string", R"("snippets")",
       "invalid type: string \"snippets\", expected struct SnippetData"},
      {"root array too short", "[[]]",
       "invalid length 1, expected struct SnippetData with 3 elements"},
      {"snippet array too short",
       std::string(R"({"snippets": [["1"]], "settings": )") + kRequiredSettings + "}",
       "invalid length 1, expected struct Snippet with 11 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto data = parse_snippet_data(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(data.ok()) << data.error().text();
    } else {
      // Must be an ASSERT: without an error there is nothing to compare below. It ends the whole
      // test, so later cases do not run after such a failure.
      ASSERT_FALSE(data.ok());
      EXPECT_EQ(data.error().text(), c.error);
    }
  }
}

TEST(SnippetFile, AbsentAndNullOptionalsAreLeftOutAndForeignKeysDropped) {
  // Foreign keys at the root (before `snippets`) and inside the snippet.
  const std::string text =
      R"({"before": [{"deep": {}}, []], )" +
      file_with_snippet(std::string(kSnippetMembers) +
                        R"(, "useCount": 2, "title": null, "extra": {"nested": [1, {"x": null}]})")
          .substr(1);
  // The literal in front brings its own `{` and the `before` member, which is why substr(1) drops
  // the brace of the built file.
  auto data = parse_snippet_data(text);
  ASSERT_TRUE(data.ok()) << data.error().text();
  const Snippet& s = data->snippets[0];
  EXPECT_FALSE(s.title);
  EXPECT_FALSE(s.disabled);
  EXPECT_FALSE(s.is_rich_text);
  auto written = write_snippet(s);
  ASSERT_TRUE(written.ok());
  // The null title disappears, while the absent `disabled` and `isRichText` are written out as
  // false. A single snippet is written without any whitespace, unlike the indented file.
  EXPECT_EQ(*written,
            R"({"id":"1","name":"n","abbreviation":"a","content":"c","tags":[],)"
            R"("createdAt":"t","updatedAt":"t","useCount":2,"disabled":false,"isRichText":false})");
  auto file = serialize_snippet_data(*data);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->find("extra"), std::string::npos);
  EXPECT_EQ(file->find("before"), std::string::npos);
  EXPECT_EQ(file->find("ownerId"), std::string::npos);
}

TEST(SnippetFile, ArrayFormOfRootWithAndWithoutOwner) {
  const std::string snippet = R"(["1", "n", "a", null, "c", [], "t", "t", 3])";
  // In array form members go by position. Nine of the eleven snippet entries are enough because
  // the last two may be missing, but the null must hold the fourth place so that "c" stays the
  // fifth. The settings remain an object, so both forms can be mixed in one file.
  auto with_owner = parse_snippet_data("[[" + snippet + "], " + kRequiredSettings + R"(, "u1"])");
  ASSERT_TRUE(with_owner.ok()) << with_owner.error().text();
  EXPECT_EQ(with_owner->owner_id, "u1");
  EXPECT_EQ(with_owner->snippets[0].use_count, 3u);
  auto without = parse_snippet_data("[[" + snippet + "], " + kRequiredSettings + "]");
  ASSERT_TRUE(without.ok()) << without.error().text();
  EXPECT_FALSE(without->owner_id);
}

TEST(SnippetPayloads, CreateAndUpdateReadAsTheCommandsNeed) {
  // The parse result is dereferenced unchecked, so the text passed in must be valid JSON; only the
  // typed read may fail.
  auto read_create = [](const char* text) {
    return core::read_value<SnippetCreate>(*core::json::parse(text));
  };
  auto plain = read_create(R"({"name": "n", "abbreviation": "a", "content": "c", "tags": []})");
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->is_rich_text);
  auto no_tags = read_create(R"({"name": "n", "abbreviation": "a", "content": "c"})");
  ASSERT_FALSE(no_tags.ok());
  EXPECT_EQ(no_tags.error().text(), "missing field `tags`");

  auto read_update = [](const char* text) {
    return core::read_value<SnippetUpdate>(*core::json::parse(text));
  };
  // An update may leave members out, and a null counts as not given.
  auto update = read_update(R"({"disabled": null, "tags": ["x"]})");
  ASSERT_TRUE(update.ok());
  EXPECT_FALSE(update->disabled);
  EXPECT_EQ(update->tags, std::vector<std::string>{"x"});
  // The array form is stricter than the object form: six nulls for seven members fail, although
  // the object above names only two. With a seventh entry the same array reads.
  auto short_array = read_update(R"([null, null, null, null, null, null])");
  ASSERT_FALSE(short_array.ok());
  EXPECT_EQ(short_array.error().text(),
            "invalid length 6, expected struct SnippetUpdate with 7 elements");
  EXPECT_TRUE(read_update(R"([null, null, null, null, null, null, true])").ok());
}

}  // namespace
}  // namespace quillet::storage
