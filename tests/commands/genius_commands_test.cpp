// The genius template commands through the dispatcher: the parsed template,
// the builder's selections filled in and typed into the window the builder was
// opened over, the builder's closing, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/support/engine_command_fixture.h"

namespace quillet::commands {
namespace {

using nlohmann::json;

// Follows one template from its abbreviation to the finished text. Typing "dear" and triggering
// the snippet opens the builder, and confirming the builder queues the work that edits the window,
// so the text is read after the workers have run. Between the two commands the engine's shared
// values hold the state: a flag for the open builder and the window to return to. Some tests set
// these values by hand in place of the trigger, to check the confirmation alone.
constexpr std::string_view kLetter = "Dear $(input:Name:text), (formal:Regards/casual:Cheers)";

class GeniusCommandTest : public testing_support::EngineCommandTest {
 protected:
  GeniusCommandTest() {
    // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(f.files.storage->genius_snippets_store()
                    .change([](storage::GeniusSnippetData& root) {
                      root.snippets.push_back(
                          testing_support::genius("letter", "dear", std::string(kLetter)));
                    })
                    .ok());
  }

  // Picks the letter in the popup after typing its abbreviation, then
  // confirms the builder with the selections; the editor's text.
  std::string pick_and_fill(const json& selections) {
    // A newly opened editor for each call keeps the text of the previous case out of the
    // comparison.
    editor = f.desktop.open_editor();
    typed("dear");
    EXPECT_EQ(call("trigger_expansion", {{"snippetId", "letter"}}), json(nullptr));
    f.workers.run_all();
    EXPECT_TRUE(f.app->state("genius-builder")->visible);
    // The 4 is the length of "dear": the whole abbreviation is deleted before the text is typed,
    // while 3 would leave its "d" in front.
    EXPECT_EQ(call("expand_genius_snippet",
                   {{"snippetId", "letter"}, {"selections", selections}, {"charsToDelete", 4}}),
              json(nullptr));
    f.workers.run_all();
    return editor_text();
  }
};

TEST_F(GeniusCommandTest, SelectionsFillTheTemplateTypedWhereTheBuilderOpened) {
  struct Case {
    json selections;
    std::string text;
  };
  // Selections are matched to the fields by position, and a choice is given as an index from zero:
  // ["Ann", 1] fills the input with Ann and takes Cheers. With two choices, 1.5, -1 and 2 pick
  // nothing and leave the field empty without an error, as a missing entry does; surplus entries
  // are ignored.
  const std::vector<Case> cases{
      {json::array({"Ann", 1}), "Dear Ann, Cheers"},
      {json::array({"Ann"}), "Dear Ann, "},
      {json::array({5, 0}), "Dear 5, Regards"},
      {json::array({2.5, 0, "extra"}), "Dear 2.5, Regards"},
      {json::array({nullptr, 0}), "Dear , Regards"},
      {json::array({"x", 1.5}), "Dear x, "},
      {json::array({"x", -1}), "Dear x, "},
      {json::array({"x", 2}), "Dear x, "},
      {json::array(), "Dear , "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selections.dump());
    EXPECT_EQ(pick_and_fill(c.selections), c.text);
    EXPECT_FALSE(f.engine.values.genius_builder_open);
    EXPECT_FALSE(f.app->state("genius-builder")->visible);
  }
  // Every completion counts as a use, those with empty fields too: nine cases, nine uses.
  EXPECT_EQ(f.files.storage->find_genius_snippet("letter").value()->use_count, cases.size());
}

TEST_F(GeniusCommandTest, ParsesTemplatesForThePreview) {
  EXPECT_EQ(raw("parse_genius_template", {{"template", ""}}),
            R"({"segments":[],"choice_count":0})");
  // Compared as raw text, so the key order and the null `regex` count too. The choice is the
  // second field yet has index 0, since the index runs over the choices alone.
  EXPECT_EQ(raw("parse_genius_template", {{"template", "Hi $(input:Age:number), (a:A)"}}),
            R"({"segments":[{"type":"text","content":"Hi "},)"
            R"({"type":"input","label":"Age","validation":"number","regex":null},)"
            R"({"type":"text","content":", "},)"
            R"({"type":"choice","group":{"choices":[{"key":"a","value":"A"}]},"index":0}],)"
            R"("choice_count":1})");
}

TEST_F(GeniusCommandTest, RefusalsAndTheBuildersClosing) {
  // Set by hand so that the check after the refusal shows the flag was left as it was.
  f.engine.values.genius_builder_open = true;
  EXPECT_EQ(error("expand_genius_snippet",
                  {{"snippetId", "s1"}, {"selections", json::array()}, {"charsToDelete", 0}}),
            "Genius snippet not found: s1");
  EXPECT_TRUE(f.engine.values.genius_builder_open);
  // The nested braces build the object {"a":1}, which is refused while the arguments are read.
  const std::string not_a_list =
      error("expand_genius_snippet",
            {{"snippetId", "letter"}, {"selections", {{"a", 1}}}, {"charsToDelete", 0}});
  EXPECT_EQ(not_a_list.rfind("invalid args `selections` for command `expand_genius_snippet`: ", 0),
            0u)
      << not_a_list;
  EXPECT_EQ(f.workers.pending(), 0u);

  EXPECT_EQ(call("notify_genius_builder_closed", json::object()), json(nullptr));
  EXPECT_FALSE(f.engine.values.genius_builder_open);
  EXPECT_EQ(call("notify_genius_builder_closed", json::object()), json(nullptr));
  EXPECT_FALSE(f.engine.values.genius_builder_open);
}

TEST_F(GeniusCommandTest, WithoutATriggerNothingIsWaitingToBeCompleted) {
  typed("dear");
  const json args = {{"snippetId", "letter"}, {"selections", {"Ann", 0}}, {"charsToDelete", 4}};
  // Never triggered: the builder's selections have no window to go to.
  f.engine.values.genius_builder_open = true;
  EXPECT_EQ(error("expand_genius_snippet", args), "No genius snippet is waiting to be completed");
  EXPECT_EQ(f.workers.pending(), 0u);
  EXPECT_TRUE(f.engine.values.genius_builder_open);
  // Once completed, a second confirmation of the same trigger finds nothing.
  f.engine.values.genius_return_window = f.desktop.foreground_window();
  EXPECT_EQ(call("expand_genius_snippet", args), json(nullptr));
  // This is refused before the workers have run, so the first confirmation uses up the return
  // window when it is accepted, not when the text is typed.
  EXPECT_EQ(error("expand_genius_snippet", args), "No genius snippet is waiting to be completed");
  f.workers.run_all();
  EXPECT_EQ(editor_text(), "Dear Ann, Regards");
  EXPECT_EQ(f.files.storage->find_genius_snippet("letter").value()->use_count, 1u);
}

TEST_F(GeniusCommandTest, ADisabledGeniusSnippetStillCompletes) {
  ASSERT_TRUE(
      f.files.storage->genius_snippets_store()
          .change([](storage::GeniusSnippetData& root) { root.snippets[3].disabled = true; })
          .ok());
  typed("dear");
  f.engine.values.genius_return_window = f.desktop.foreground_window();
  EXPECT_EQ(call("expand_genius_snippet",
                 {{"snippetId", "letter"}, {"selections", {"Bo", 0}}, {"charsToDelete", 4}}),
            json(nullptr));
  f.workers.run_all();
  EXPECT_EQ(editor_text(), "Dear Bo, Regards");
}

}  // namespace
}  // namespace quillet::commands
