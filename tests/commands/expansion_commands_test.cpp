// The expansion and suggestion commands through the dispatcher, on the
// simulated desktop with the editor in front: the matching search and its
// settings, a pick of each kind acting in the editor, the lookup order and the
// errors of disabled and missing entries, the characters a pick erases, and
// the page's own expansions with their erase count bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/support/command_replies.h"
#include "commands/support/engine_command_fixture.h"

namespace quillet::commands {
namespace {

using nlohmann::json;
using ExpansionCommandTest = testing_support::EngineCommandTest;

TEST_F(ExpansionCommandTest, MatchingSearchesEveryKindUnderTheSettings) {
  EXPECT_EQ(call("get_matching_snippets", {{"input", "sig"}, {"maxResults", 0}}), json::array());
  // Power snippets need both switches; the vault shows while unlocked and
  // allowed; disabled entries are not matched. The exact abbreviation first.
  std::vector<std::string> all = matched_types("sig");
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0], "text:s1");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"genius:both", "genius:g1", "template:t1", "text:both",
                                           "text:s1", "unprotected_password:u1", "vault:v1"}));
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.power_snippets_enabled = true;
    s.show_vault_in_intelli_sense = false;
  });
  EXPECT_EQ(matched_types("sigpow"), std::vector<std::string>{"power:p1"});
  EXPECT_EQ(matched_types("sigbank"), std::vector<std::string>{});
  EXPECT_EQ(matched_types("sig", 2).size(), 2u);
  // No match carries a password.
  EXPECT_EQ(raw("get_matching_snippets", {{"input", "sigmail"}, {"maxResults", 5}}),
            R"([{"id":"u1","name":"Mail","abbreviation":"sigmail","type":"unprotected_password",)"
            R"("tags":[],"username":"me"}])");
}

TEST_F(ExpansionCommandTest, ABrokenStoreFailsTheSearchOnlyForSnippets) {
  testing_support::break_store(f.files.storage->write_lock_genius_snippets());
  EXPECT_EQ(matched_types("sigletter"), std::vector<std::string>{});
  EXPECT_EQ(matched_types("sigtpl"), std::vector<std::string>{"template:t1"});
  // A broken store holds no entry for a pick either.
  EXPECT_EQ(error("trigger_expansion", {{"snippetId", "g1"}}), "Snippet not found: g1");
  testing_support::break_store(f.files.storage->write_lock_snippets());
  EXPECT_EQ(error("get_matching_snippets", {{"input", "sig"}, {"maxResults", 5}}),
            "Lock error: poisoned lock: another task failed inside");
}

TEST_F(ExpansionCommandTest, APickActsInTheEditorByItsKind) {
  struct Case {
    std::string id;
    std::string editor;
  };
  const std::vector<Case> cases{
      {"s1", "hi Signed"}, {"t1", "hi T"}, {"u1", "hi pw"}, {"v1", "hi vpw"}, {"p1", "hi P!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    editor = f.desktop.open_editor();
    f.engine.buffer.clear_typed_buffer();
    typed("hi sigxyz");
    const int hidings = f.engine.popup_hidings;
    EXPECT_EQ(call("trigger_expansion", {{"snippetId", c.id}}), json(nullptr));
    // The command answers before anything is typed, with the buffer emptied
    // and the popup hidden.
    EXPECT_EQ(editor_text(), "hi sigxyz");
    EXPECT_EQ(f.engine.buffer.read_typed_buffer(), "");
    EXPECT_EQ(f.engine.popup_hidings, hidings + 1);
    EXPECT_EQ(f.workers.run_all(), 1u);
    EXPECT_EQ(editor_text(), c.editor);
  }
  EXPECT_EQ(f.files.storage->find_snippet("s1").value()->use_count, 1u);
  EXPECT_EQ(f.files.storage->find_power_snippet("p1").value()->use_count, 1u);
  EXPECT_EQ(f.app->event_names(), std::vector<std::string>{"expand-snippet"});
}

TEST_F(ExpansionCommandTest, LookupOrderAndRefusals) {
  typed("a sig");
  struct Case {
    std::string id;
    std::string error;
  };
  const std::vector<Case> refused{
      {"s2", "Snippet is disabled"},
      {"g2", "Genius snippet is disabled"},
      {"p2", "Power snippet is disabled"},
      {"t2", "Snippet not found: t2"},  // disabled templates are not searched
      {"nope", "Snippet not found: nope"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(error("trigger_expansion", {{"snippetId", c.id}}), c.error);
  }
  f.vault.lock_vault();
  EXPECT_EQ(error("trigger_expansion", {{"snippetId", "v1"}}), "Snippet not found: v1");
  // A refusal changes nothing.
  EXPECT_EQ(f.engine.buffer.read_typed_buffer(), "a sig");
  EXPECT_EQ(f.engine.popup_hidings, 0);
  EXPECT_EQ(f.workers.pending(), 0u);
  EXPECT_EQ(error("trigger_expansion", json::object()),
            "invalid args `snippetId` for command `trigger_expansion`: command trigger_expansion "
            "missing required key snippetId");

  // An id both a snippet and a genius snippet hold is the snippet's.
  EXPECT_EQ(call("trigger_expansion", {{"snippetId", "both"}}), json(nullptr));
  f.workers.run_all();
  EXPECT_EQ(editor_text(), "a Content");
  EXPECT_FALSE(f.engine.values.genius_builder_open);
}

TEST_F(ExpansionCommandTest, AGeniusPickOpensTheBuilderAndErasesTheTypedWord) {
  struct Case {
    std::u32string buffer;
    std::uint64_t erased;
  };
  // The last word counts its characters, not its bytes; without a word the
  // whole buffer counts.
  const std::vector<Case> cases{
      {U"ab cde", 3}, {U"x d\u00e9j\u00e0!", 5}, {U"   ", 3}, {U"", 0}, {U"one\t", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.erased);
    buffer_holds(c.buffer);
    f.app->clear_records();
    EXPECT_EQ(call("trigger_expansion", {{"snippetId", "g1"}}), json(nullptr));
    EXPECT_TRUE(f.engine.values.genius_builder_open);
    f.workers.run_all();
    const auto events = f.app->events();
    ASSERT_EQ(f.app->event_names(), std::vector<std::string>{"genius-snippet-triggered"});
    const json payload = json::parse(*events[0].payload);
    EXPECT_EQ(payload["chars_to_delete"], c.erased);
    EXPECT_EQ(payload["snippet"]["id"], "g1");
    EXPECT_EQ(payload["parsed"]["segments"].size(), 2u);
    EXPECT_TRUE(f.app->state("genius-builder")->visible);
  }
}

TEST_F(ExpansionCommandTest, ThePagesOwnExpansionPastesItsTextForAnyId) {
  typed("hi abc");
  EXPECT_EQ(call("expand_snippet",
                 {{"snippetId", "nobody"}, {"content", "X {{cursor}}"}, {"charsToDelete", 3}}),
            json(nullptr));
  // The buffer is the engine's business here.
  EXPECT_EQ(f.engine.buffer.read_typed_buffer(), "hi abc");
  f.workers.run_all();
  EXPECT_EQ(editor_text(), "hi X {{cursor}}");
  const auto events = f.app->events();
  ASSERT_EQ(f.app->event_names(), std::vector<std::string>{"expand-snippet"});
  EXPECT_EQ(*events[0].payload,
            R"({"snippet_id":"nobody","content":"X {{cursor}}","chars_to_delete":3})");
  EXPECT_EQ(f.files.storage->find_snippet("s1").value()->use_count, 0u);
}

TEST_F(ExpansionCommandTest, ErasingIsBoundedToAThousandCharacters) {
  EXPECT_EQ(
      call("expand_snippet",
           {{"snippetId", "s1"}, {"content", "X"}, {"charsToDelete", std::uint64_t{1} << 40}}),
      json(nullptr));
  f.workers.run_all();
  EXPECT_EQ(backspaces_sent(), 1000);
  EXPECT_EQ(call("expand_power_snippet", {{"snippetId", "p1"}, {"charsToDelete", 5000}}),
            json(nullptr));
  f.workers.run_all();
  EXPECT_EQ(backspaces_sent(), 2000);
}

TEST_F(ExpansionCommandTest, APowerSnippetRunsByIdWhateverTheSettings) {
  // powerUserEnabled and powerSnippetsEnabled are off, and a shortcut does not
  // keep it from running.
  ASSERT_TRUE(f.files.storage->power_snippets_store()
                  .change([](storage::PowerSnippetData& root) { root.snippets[0].shortcut = "F9"; })
                  .ok());
  typed("go pw");
  EXPECT_EQ(call("expand_power_snippet", {{"snippetId", "p1"}, {"charsToDelete", 2}}),
            json(nullptr));
  EXPECT_EQ(f.engine.buffer.read_typed_buffer(), "go pw");
  f.workers.run_all();
  EXPECT_EQ(editor_text(), "go P!");
  EXPECT_EQ(f.files.storage->find_power_snippet("p1").value()->use_count, 1u);

  EXPECT_EQ(error("expand_power_snippet", {{"snippetId", "s1"}, {"charsToDelete", 0}}),
            "Power snippet not found: s1");
  EXPECT_EQ(error("expand_power_snippet", {{"snippetId", "p2"}, {"charsToDelete", 0}}),
            "Power snippet is disabled");
  EXPECT_EQ(f.workers.pending(), 0u);
}

TEST_F(ExpansionCommandTest, WithoutTheTypingEngineThePicksFail) {
  f.context.engine = nullptr;
  EXPECT_EQ(error("trigger_expansion", {{"snippetId", "s1"}}), "Typing engine not running");
  EXPECT_EQ(error("expand_power_snippet", {{"snippetId", "p1"}, {"charsToDelete", 0}}),
            "Typing engine not running");
  EXPECT_EQ(f.workers.pending(), 0u);
}

}  // namespace
}  // namespace quillet::commands
