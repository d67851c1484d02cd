// The snippet list without contents and the snippets by id, as the main
// window's list screen asks for them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"

namespace quillet::commands {
namespace {

using testing_support::CommandFixture;
using testing_support::make_snippet;

// Three snippets are the starting point of each test, and two of them share the id "a", so the
// tests can tell a walk over the rows from a lookup by id.
class SnippetListCommandsTest : public ::testing::Test {
 protected:
  SnippetListCommandsTest() {
    add_all_commands(f.dispatcher);
    storage::Snippet plain = make_snippet("a", "sig");
    plain.name = "Signature";
    plain.content = "Kind regards, a long text the list never needs";
    plain.tags = {"work"};
    storage::Snippet rich = make_snippet("b", "addr");
    rich.title = "Address";
    rich.content = "<p>Main Street 1</p>";
    rich.is_rich_text = true;
    rich.disabled = true;
    // The store takes a second "a" because change edits the root directly. The list must show both
    // rows, while the lookup by id must stop at the first.
    storage::Snippet again = make_snippet("a", "second of a");
    EXPECT_TRUE(f.files.storage->snippets_store()
                    .change([&](storage::SnippetData& root) {
                      root.snippets = {plain, rich, again};
                    })
                    .ok());
  }

  // The reply stays unparsed text, so a comparison also covers key order and left-out fields. It
  // expects success; calls meant to fail go through f.invoke.
  std::string reply(std::string_view command, std::string_view payload) {
    const auto answer = f.invoke(command, payload);
    EXPECT_TRUE(answer->ok()) << answer->json();
    return answer->json();
  }

  CommandFixture f;
};

// No tags, enabled and plain are the defaults a row leaves out.
TEST_F(SnippetListCommandsTest, TheListHoldsEverySnippetWithoutItsContent) {
  // The first row has no title and its content is 46 characters long, so the preview holds all of
  // it. The second row has a title and therefore no preview.
  EXPECT_EQ(reply("get_snippet_list", "{}"),
            R"([{"id":"a","name":"Signature","abbreviation":"sig",)"
            R"("preview":"Kind regards, a long text the list never needs","tags":["work"]},)"
            R"({"id":"b","name":"Name","abbreviation":"addr","title":"Address",)"
            R"("disabled":true,"isRichText":true},)"
            R"({"id":"a","name":"Name","abbreviation":"second of a","preview":"Content"}])");
}

// A row without a title shows the start of the content as one line.
TEST_F(SnippetListCommandsTest, ARowWithoutATitleShowsTheStartOfItsContentOnOneLine) {
  // The cut comes after 100 characters: 100 x's stay whole, 101 become 100 plus "...". The last
  // case has 101 characters in 103 bytes and is cut after the first é, so characters are counted,
  // not bytes, and no character is split.
  const std::string hundred(100, 'x');
  const struct {
    std::string content;
    bool rich;
    std::string preview;
  } cases[] = {
      {"Dear Ann,\n\n  thanks\t again", false, "Dear Ann, thanks again"},
      {"<p>Main <b>Street</b> 1</p><p>Town</p>", true, "Main Street 1 Town"},
      {hundred, false, hundred},
      {hundred + "y", false, hundred + "..."},
      {std::string(99, 'x') + "\u00e9\u00e9", false, std::string(99, 'x') + "\u00e9..."},
  };
  for (const auto& c : cases) {
    storage::Snippet snippet = make_snippet("p", "p");
    snippet.content = c.content;
    snippet.is_rich_text = c.rich;
    // Replaces the whole list, so the row under test is at index 0 in each round.
    ASSERT_TRUE(f.files.storage->snippets_store()
                    .change([&](storage::SnippetData& root) { root.snippets = {snippet}; })
                    .ok());
    const auto list = nlohmann::json::parse(reply("get_snippet_list", "{}"));
    EXPECT_EQ(list.at(0).at("preview"), c.preview) << c.content;
  }
}

TEST_F(SnippetListCommandsTest, SnippetsByIdComeWholeInTheOrderAsked) {
  const std::string both = reply("get_snippets_by_ids", R"({"ids":["b","missing","a"]})");
  // Offset 2 comes right after "[{", so "b" is the first element although the store holds it
  // second. The unknown id does not fail the call.
  EXPECT_EQ(both.find(R"("id":"b")"), 2u);
  EXPECT_NE(both.find(R"("content":"<p>Main Street 1</p>")"), std::string::npos);
  EXPECT_NE(both.find(R"("content":"Kind regards, a long text the list never needs")"),
            std::string::npos);
  EXPECT_EQ(both.find("second of a"), std::string::npos);  // the first snippet of an id
  EXPECT_EQ(reply("get_snippets_by_ids", R"({"ids":[]})"), "[]");

  // An empty ids array is a valid request, but a missing key is an error.
  const auto missing = f.invoke("get_snippets_by_ids", "{}");
  EXPECT_FALSE(missing->ok());
  EXPECT_EQ(
      missing->json(),
      R"("invalid args `ids` for command `get_snippets_by_ids`: command get_snippets_by_ids missing required key ids")");
}

// The list screen asks for the list again only when the version moved: it
// stays while nothing changes and moves with every change, whoever made it.
TEST_F(SnippetListCommandsTest, TheListVersionMovesWithEveryChangeOnly) {
  // The version is compared only for equality; no format or direction is assumed.
  const std::string first = reply("get_snippet_list_version", "{}");
  EXPECT_EQ(reply("get_snippet_list_version", "{}"), first);
  (void)reply("get_snippet_list", "{}");
  EXPECT_EQ(reply("get_snippet_list_version", "{}"), first);

  // One change goes through a command and the next straight to the store, so the version has to
  // follow the store itself, not the commands.
  reply("update_snippet", R"({"id":"b","snippet":{"content":"<p>Elm Road 2</p>"}})");
  const std::string edited = reply("get_snippet_list_version", "{}");
  EXPECT_NE(edited, first);
  ASSERT_TRUE(f.files.storage->snippets_store()
                  .change([](storage::SnippetData& root) { root.snippets.pop_back(); })
                  .ok());
  EXPECT_NE(reply("get_snippet_list_version", "{}"), edited);
}

}  // namespace
}  // namespace quillet::commands
