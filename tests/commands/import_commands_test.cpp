// The import commands through the dispatcher: one small file of each format
// with the reply's count and message, the snippets they add, a second import
// that adds nothing but still saves, and the error texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"

namespace quillet::commands {
namespace {

using nlohmann::json;
using testing_support::CommandFixture;

// Writes small import files, runs the matching command on their path and compares the whole reply,
// then looks the added snippets up in the storage. A success comes back as an object and a failure
// as a plain JSON string, so both pass through the same helpers. The storage lives as long as the
// test, which lets a second import meet the snippets of the first. Lookups return pointers into a
// copy held by the fixture, so each pointer has to be used before the next lookup.
class ImportCommandTest : public ::testing::Test {
 protected:
  ImportCommandTest() { add_all_commands(f.dispatcher); }

  // Writes the file beside the data folder's own and imports it; the reply
  // as JSON, or the error text.
  json import(std::string_view command, std::string_view file_name, std::string_view text) {
    f.files.write(file_name, text);
    return import_path(command, f.files.file(file_name).string());
  }
  json import_path(std::string_view command, const std::string& path) {
    // The path goes through the JSON library rather than being pasted into the text, so
    // backslashes and quotes in it are escaped.
    const auto reply = f.invoke(command, json{{"filePath", path}}.dump());
    return json::parse(reply->json());
  }
  const storage::Snippet* find(std::string_view abbreviation) {
    // Copies the snapshot into the member so that the returned pointer outlives this call. The
    // next call assigns the vector anew, and earlier pointers must not be used after that.
    snippets_ = *f.files.storage->snapshot_snippets();
    for (const storage::Snippet& s : snippets_) {
      if (s.abbreviation == abbreviation) return &s;
    }
    return nullptr;
  }

  CommandFixture f;
  std::vector<storage::Snippet> snippets_;
};

json result(std::uint64_t count, std::string message, std::uint64_t skipped) {
  return json{{"count", count}, {"message", std::move(message)}, {"skipped", skipped}};
}

TEST_F(ImportCommandTest, JsonFileAndASecondImportThatAddsNothingButSaves) {
  // A snippet may be a plain string or an object with a `replacement`. In both forms the outer key
  // is the abbreviation: "addr" is found below, and the inner `trigger` "x" plays no part.
  constexpr std::string_view file =
      R"({"snippets":{"sig":"Best regards","addr":{"replacement":"1 Main St","trigger":"x"}}})";
  EXPECT_EQ(import("import_snippets_json", "in.json", file),
            result(2, "Successfully imported 2 snippets", 0));
  const storage::Snippet* addr = find("addr");
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(addr->content, "1 Main St");
  EXPECT_EQ(addr->name, "addr");
  EXPECT_EQ(addr->tags, std::vector<std::string>{"imported"});
  ASSERT_NE(find("sig"), nullptr);

  // With the file gone, finding it again afterwards proves that the import which added nothing
  // wrote it.
  std::filesystem::remove(f.files.file("snippets.json"));
  EXPECT_EQ(import("import_snippets_json", "in.json", file),
            result(0, "Successfully imported 0 snippets", 2));
  EXPECT_TRUE(std::filesystem::exists(f.files.file("snippets.json")));
  // A storage opened anew reads from disk, so this shows the save held both existing snippets and
  // not just the empty addition.
  EXPECT_EQ(f.files.fresh_storage()->snapshot_snippets()->size(), 2u);
}

TEST_F(ImportCommandTest, BeeftextFile) {
  // "hi" occurs twice in the one file: the first is kept, "again" is counted as skipped, which
  // gives 2 and 1.
  EXPECT_EQ(import("import_snippets_beeftext", "bt.json",
                   R"({"combos":[{"keyword":"hi","snippet":"Hello","name":"Greeting"},)"
                   R"({"keyword":"by","snippet":"Bye"},{"keyword":"hi","snippet":"again"}]})"),
            result(2, "Successfully imported 2 snippets from Beeftext", 1));
  EXPECT_EQ(find("hi")->name, "Greeting");
  EXPECT_EQ(find("hi")->content, "Hello");
  EXPECT_EQ(find("by")->name, "by");
  EXPECT_EQ(find("by")->tags, (std::vector<std::string>{"imported", "beeftext"}));
  // A file without `combos` is an empty import, unlike the native format, where a missing
  // `snippets` is an error.
  EXPECT_EQ(import("import_snippets_beeftext", "empty.json", "{}"),
            result(0, "Successfully imported 0 snippets from Beeftext", 0));
}

TEST_F(ImportCommandTest, CsvFile) {
  // The byte order mark and the spaces around "hr" are dropped, a quoted field may hold commas and
  // line breaks, and a third column is ignored. The three skipped rows are "one" without content,
  // "empty," with empty content, and the second "hr".
  EXPECT_EQ(import("import_snippets_csv", "in.csv",
                   "\xEF\xBB\xBF"
                   " hr ,<P>Rich</P>\n"
                   "plain,\"a, b\nc\",ignored\n"
                   "one\n"
                   "empty,\n"
                   "hr,second\n"),
            result(2, "Successfully imported 2 snippets from CSV", 3));
  const storage::Snippet* hr = find("hr");
  ASSERT_NE(hr, nullptr);
  EXPECT_EQ(hr->content, "<P>Rich</P>");
  // No column says so: the markup in the content makes the snippet rich text, and upper-case tags
  // count.
  EXPECT_TRUE(hr->is_rich_text);
  EXPECT_EQ(hr->tags, (std::vector<std::string>{"imported", "csv"}));
  EXPECT_EQ(find("plain")->content, "a, b\nc");
  EXPECT_FALSE(find("plain")->is_rich_text);
}

TEST_F(ImportCommandTest, ErrorsChangeNothing) {
  const std::string missing = f.files.file("missing.json").string();
  struct Case {
    std::string_view command;
    std::string_view text;  // empty: the file does not exist
    std::string_view prefix;
  };
  for (const Case& c :
       {Case{"import_snippets_json", "", "Failed to read file: "},
        Case{"import_snippets_beeftext", "", "Failed to read file: "},
        Case{"import_snippets_csv", "", "Failed to open file: "},
        Case{"import_snippets_json", R"({"snippets":[]})", "Failed to parse JSON: "},
        Case{"import_snippets_json", R"({"other":{}})", "Failed to parse JSON: "},
        Case{"import_snippets_beeftext", "{", "Failed to parse Beeftext JSON: "}}) {
    SCOPED_TRACE(std::string(c.command) + " " + std::string(c.text));
    const json reply =
        c.text.empty() ? import_path(c.command, missing) : import(c.command, "bad.json", c.text);
    // Has to stop here on an object, because get<std::string>() below would throw on it.
    ASSERT_TRUE(reply.is_string()) << reply;
    EXPECT_EQ(reply.get<std::string>().rfind(c.prefix, 0), 0u) << reply;
  }
  // All the cases share one storage, so a snippet left behind by any of them would show here.
  EXPECT_TRUE(f.files.storage->snapshot_snippets()->empty());
  EXPECT_EQ(json::parse(f.invoke("import_snippets_csv", "{}")->json()),
            "invalid args `filePath` for command `import_snippets_csv`: command "
            "import_snippets_csv missing required key filePath");
}

}  // namespace
}  // namespace quillet::commands
