// The assembled program's first start on a data folder of the earlier
// per-profile layout: the migrated entries and settings are what the program
// lists and keeps when the user creates a snippet, and they reach a second
// device of the account through the cloud. The program runs with its loopback
// shell; the test speaks the page bridge's protocol to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/root_file.h"
#include "sync/support/program_device.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using ::testing::UnorderedElementsAre;

constexpr const char* kPassword = "a password of ann";

template <class Root>
void write_root(const fs::path& file, const Root& root) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(core::write_file_atomic(file, *storage::serialize_root(root)));
}

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& entry : list) ids.push_back(entry["id"]);
  return ids;
}

// Work (the current profile, with the user's settings and owner id) and Home.
void write_legacy_folder(const fs::path& data) {
  fs::create_directories(data);
  ASSERT_TRUE(core::write_file_atomic(
      data / "profiles.json", R"({"profiles": ["Work", "Home"], "currentProfile": "Work"})"));
  storage::SnippetData work = storage::default_snippet_data();
  work.snippets.push_back(make_snippet("w1", "wsig"));
  work.settings.trigger_delay = 250;
  work.settings.max_suggestions = 9;
  work.owner_id = kSyncUser;
  write_root(data / "profiles" / "Work" / "snippets.json", work);
  storage::PowerSnippetData power;
  storage::PowerSnippet p1;
  p1.id = "p1";
  p1.abbreviation = "pw1";
  p1.created_at = p1.updated_at = "2026-01-01T00:00:00+00:00";
  power.snippets.push_back(p1);
  write_root(data / "profiles" / "Work" / "power_snippets.json", power);

  storage::SnippetData home = storage::default_snippet_data();
  home.snippets.push_back(make_snippet("h1", "hsig"));
  write_root(data / "profiles" / "Home" / "snippets.json", home);
  storage::GeniusSnippetData genius;
  storage::GeniusSnippet g1;
  g1.id = "g1";
  g1.abbreviation = "gen1";
  g1.created_at = g1.updated_at = "2026-01-01T00:00:00+00:00";
  genius.snippets.push_back(g1);
  write_root(data / "profiles" / "Home" / "genius_snippets.json", genius);
}

TEST_F(SyncTest, TheFirstStartAfterAMigrationListsAndKeepsTheMigratedEntries) {
  TempDir home;
  const fs::path data = home.path() / "data" / "quillet";
  write_legacy_folder(data);
  ProgramDevice program(home.path(), cloud.base_url());
  ASSERT_TRUE(program.start());

  const Json snippets = program.invoke("get_all_snippets");
  ASSERT_TRUE(snippets["ok"]) << snippets.dump();
  EXPECT_THAT(ids_of(snippets["v"]), UnorderedElementsAre("w1", "h1"));
  EXPECT_THAT(ids_of(program.invoke("get_all_genius_snippets")["v"]), UnorderedElementsAre("g1"));
  EXPECT_THAT(ids_of(program.invoke("get_all_power_snippets")["v"]), UnorderedElementsAre("p1"));
  const Json settings = program.invoke("get_settings");
  EXPECT_EQ(settings["v"]["triggerDelay"], 250) << settings.dump();
  EXPECT_EQ(settings["v"]["maxSuggestions"], 9);

  const Json created = program.invoke(
      "create_snippet",
      {{"snippet",
        {{"name", "New"}, {"abbreviation", "nsig"}, {"content", "new"}, {"tags", Json::array()}}}});
  ASSERT_TRUE(created["ok"]) << created.dump();
  const std::string created_id = created["v"]["id"];
  auto file = storage::parse_root<storage::SnippetData>(*core::read_file(data / "snippets.json"));
  ASSERT_TRUE(file) << file.error().text();
  std::vector<std::string> in_file;
  for (const storage::Snippet& s : file->snippets) in_file.push_back(s.id);
  EXPECT_THAT(in_file, UnorderedElementsAre("w1", "h1", created_id));
  EXPECT_EQ(file->settings.trigger_delay, 250u);
  EXPECT_EQ(file->settings.max_suggestions, 9u);
  EXPECT_EQ(file->owner_id, kSyncUser);
  EXPECT_TRUE(storage::parse_root<storage::GeniusSnippetData>(
      *core::read_file(data / "genius_snippets.json")));
  EXPECT_TRUE(storage::parse_root<storage::PowerSnippetData>(
      *core::read_file(data / "power_snippets.json")));
  EXPECT_FALSE(fs::exists(data / "profiles.json"));

  // The program signs in and syncs; the account's other device gets it all.
  const Json login =
      program.invoke("auth_login", {{"email", "ann@example.com"}, {"password", kPassword}});
  ASSERT_TRUE(login["ok"] && login["v"]["success"]) << login.dump() << program.everything();
  const Json synced = program.invoke("sync_now");
  ASSERT_TRUE(synced["ok"]) << synced.dump();
  EXPECT_TRUE(synced["v"]["success"]) << synced.dump();
  ASSERT_TRUE(b->sign_in());
  ASSERT_TRUE(b->synced().success);
  EXPECT_THAT(b->snippet_ids(), UnorderedElementsAre("w1", "h1", created_id));
  EXPECT_THAT(b->snippet_ids_after_restart(), UnorderedElementsAre("w1", "h1", created_id));
  EXPECT_TRUE(b->files_read());
  auto genius_b = b->store.storage->snapshot_genius_snippets();
  ASSERT_TRUE(genius_b);
  ASSERT_EQ(genius_b->size(), 1u);
  EXPECT_EQ(genius_b->front().id, "g1");
  auto settings_b = b->store.storage->current_settings();
  ASSERT_TRUE(settings_b);
  EXPECT_EQ(settings_b->trigger_delay, 250u);

  auth::LinuxDeviceIdentity identity;
  const std::string fingerprint = auth::device_fingerprint(identity);
  program.stop();
  const std::string everything = program.everything();
  EXPECT_EQ(everything.find(kPassword), std::string::npos);
  EXPECT_EQ(everything.find(fingerprint), std::string::npos);
  for (const std::string& token : cloud.issued_tokens()) {
    EXPECT_EQ(everything.find(token.substr(0, 16)), std::string::npos) << token;
  }
}

}  // namespace
}  // namespace quillet::testing_support
