// The settings commands through the dispatcher: defaults of the optional keys,
// the first missing required key named, nothing stored on a reading error, a
// failed save kept in memory, and the ignored-window list without duplicates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "commands/support/command_replies.h"

namespace quillet::commands {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandFixture;

// Checks the settings commands by comparing their replies as exact text, so the order of the keys
// is part of what is tested. An update is read completely, then put in memory, then saved to
// snippets.json, with sync_state.json written after a successful save. The tests stop this path at
// different points and look at what remains: a reading error changes nothing, while a failed save
// leaves the new settings in memory. The presence or absence of the two files serves as the sign
// of a save.
std::string as_json(std::string_view text) {
  return shell::json_string(text);
}

// Without braces, so that tests can append further keys. The values stand in the order of the
// reply, because the same text is used as input and as expected output.
const std::string kRequired =
    R"("triggerDelay":7,"maxSuggestions":0,"autoStart":true,"showTrayIcon":false,)"
    R"("snippetsPath":"p","expandOnType":true)";

// Must follow the order in which the settings are written out; a new setting needs its place here
// as well.
const std::string kDefaultsAfterRequired =
    R"("playSound":false,"showIntelliSense":true,"showVaultInIntelliSense":true,)"
    R"("createSnippetShortcut":"Alt+Shift+S","createSnippetMiddleClick":false,)"
    R"("vaultStayUnlocked":false,"ignoredWindows":[],"powerUserEnabled":false,)"
    R"("pipeAsBackspace":false,"capsLockAsEnter":false,"lineCutEnabled":false,)"
    R"("lineCopyEnabled":false,"powerSnippetsEnabled":false,"keyboardInverterEnabled":false,)"
    R"("keyboardInverterTriggerKey":"F7","keyboardInverterLayout":"QWERTY",)"
    R"("keyboardInverterCustomMap":{},"autoCheckUpdates":true)";

class SettingsCommandsTest : public ::testing::Test {
 protected:
  SettingsCommandsTest() { add_all_commands(f.dispatcher); }
  CommandFixture f;
};

TEST_F(SettingsCommandsTest, OnlyTheRequiredKeysGiveTheDefaultsOfTheOthers) {
  const std::string stored = "{" + kRequired + "," + kDefaultsAfterRequired + "}";
  EXPECT_EQ(f.invoke("update_settings", R"({"settings":{)" + kRequired + "}}")->json(), stored);
  EXPECT_EQ(f.invoke("get_settings")->json(), stored);
  // Read back by a storage opened anew, which shows that the value reached the disk.
  EXPECT_EQ(f.files.fresh_storage()->current_settings()->trigger_delay, 7u);
  EXPECT_TRUE(f.files.read("sync_state.json"));
}

TEST_F(SettingsCommandsTest, AReadingErrorNamesTheFirstBadKeyAndStoresNothing) {
  const std::string before = f.invoke("get_settings")->json();
  const std::string prefix = "invalid args `settings` for command `update_settings`: ";
  struct Case {
    std::string payload;
    std::string cause;
  };
  // Missing keys are reported in the order of the settings, not of the payload: the third case
  // lacks four required keys and names `maxSuggestions`, the first of them. A repeated key is
  // refused rather than letting the last one win, and a fault inside an optional list fails the
  // whole update.
  const std::vector<Case> cases = {
      {R"({"settings":{}})", "missing field `triggerDelay`"},
      {R"({"settings":{"triggerDelay":1,"maxSuggestions":2,"autoStart":true,)"
       R"("showTrayIcon":true,"expandOnType":true}})",
       "missing field `snippetsPath`"},
      {R"({"settings":{"triggerDelay":1,"autoStart":true}})", "missing field `maxSuggestions`"},
      {R"({"settings":{)" + kRequired + R"(,"maxSuggestions":3}})",
       "duplicate field `maxSuggestions`"},
      {R"({"settings":{"triggerDelay":1,"maxSuggestions":-1,"autoStart":true,)"
       R"("showTrayIcon":true,"snippetsPath":"","expandOnType":true}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"settings":{)" + kRequired + R"(,"ignoredWindows":[{"title":"t"}]}})",
       "missing field `className`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.invoke("update_settings", c.payload)->json(), as_json(prefix + c.cause))
        << c.payload;
  }
  // Here the argument itself is missing, which gives a different cause from an empty `settings`
  // object.
  EXPECT_EQ(f.invoke("update_settings", "{}")->json(),
            as_json(prefix + "command update_settings missing required key settings"));
  EXPECT_EQ(f.invoke("get_settings")->json(), before);
  // The file would exist after a single save, so its absence covers all the refused updates above.
  EXPECT_FALSE(f.files.read("snippets.json"));
}

TEST_F(SettingsCommandsTest, AFailedSaveAnswersSaveErrorYetTheNewSettingsHold) {
  f.invoke("get_settings");
  // A folder in the place of the file makes the save fail without touching the settings in memory.
  fs::create_directory(f.files.file("snippets.json"));
  const auto reply = f.invoke("update_settings", R"({"settings":{)" + kRequired + "}}");
  EXPECT_FALSE(reply->ok());
  EXPECT_TRUE(reply->json().starts_with(R"("Save error: )")) << reply->json();
  EXPECT_EQ(f.invoke("get_settings")->json(), "{" + kRequired + "," + kDefaultsAfterRequired + "}");
  // The sync state is not written after a failed save, so it does not announce settings that are
  // missing on disk.
  EXPECT_FALSE(f.files.read("sync_state.json"));
}

TEST_F(SettingsCommandsTest, AnIgnoredWindowIsAddedOnce) {
  const auto windows = [&] { return f.files.storage->current_settings()->ignored_windows; };
  const std::string first =
      f.invoke("add_ignored_window", R"({"title":"T","className":"C"})")->json();
  EXPECT_NE(first.find(R"("ignoredWindows":[{"title":"T","className":"C"}])"), std::string::npos);
  const auto file = f.files.read("snippets.json");
  ASSERT_TRUE(file);

  // The same pair again answers the settings without saving.
  fs::remove(f.files.file("sync_state.json"));
  EXPECT_EQ(f.invoke("add_ignored_window", R"({"title":"T","className":"C"})")->json(), first);
  EXPECT_EQ(f.files.read("snippets.json"), file);
  EXPECT_FALSE(f.files.read("sync_state.json"));

  // The comparison is exact: "c" differs from "C" and makes a new entry, and a pair of empty
  // strings is accepted like any other.
  f.invoke("add_ignored_window", R"({"title":"T","className":"c"})");
  f.invoke("add_ignored_window", R"({"title":"","className":""})");
  // The entries keep the order in which they were added, and the repeated pair is there once.
  EXPECT_EQ(windows(), (std::vector<storage::IgnoredWindow>{{"T", "C"}, {"T", "c"}, {"", ""}}));
  EXPECT_EQ(f.files.fresh_storage()->current_settings()->ignored_windows, windows());

  EXPECT_EQ(f.invoke("add_ignored_window", R"({"className":"C"})")->json(),
            as_json("invalid args `title` for command `add_ignored_window`: command "
                    "add_ignored_window missing required key title"));
}

TEST_F(SettingsCommandsTest, ABrokenStoreAnswersTheLockError) {
  // Breaks the lock for good, so each later command meets it. The payloads below are valid, which
  // leaves the lock as the one cause of the error.
  testing_support::break_store(f.files.storage->write_lock_snippets());
  const std::string lock = as_json("Lock error: poisoned lock: another task failed inside");
  EXPECT_EQ(f.invoke("get_settings")->json(), lock);
  EXPECT_EQ(f.invoke("update_settings", R"({"settings":{)" + kRequired + "}}")->json(), lock);
  EXPECT_EQ(f.invoke("add_ignored_window", R"({"title":"T","className":"C"})")->json(), lock);
}

}  // namespace
}  // namespace quillet::commands
