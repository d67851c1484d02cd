// The first start on the earlier per-profile layout, with files as older
// releases wrote them: records without tags or use counts, a snippets file
// without settings, a profile's deletion list naming an entry that another
// profile still holds, a file nobody can read and a second vault. Nothing the
// migration kept is deleted by the syncs that follow, what it could not carry
// over is named with where it is kept, and that copy survives a change of
// user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files.h"
#include "storage/root_file.h"
#include "storage/vault_lifecycle.h"
#include "sync/support/program_device.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

void put(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(core::write_file_atomic(file, text));
}

void make_vault(const fs::path& folder, const std::string& password) {
  core::VirtualClock clock(core::UtcTime{});
  core::SeededRandom random{3};
  core::SerialExecutor watch;
  fs::create_directories(folder);
  storage::VaultState vault(
      storage::VaultServices{folder, clock, random, watch, [] { return false; }, nullptr});
  ASSERT_TRUE(storage::vault_create(vault, crypto::SecretBytes::from_text(password)));
}

constexpr const char* kWorkStamp = "2025-01-01T00:00:00+00:00";
// As an older release wrote it: no settings, no tags, no use count.
constexpr const char* kHomeSnippets = R"({"snippets": [{"id": "h1", "name": "Home",
  "abbreviation": "hsig", "content": "at home", "createdAt": "2024-05-01T00:00:00+00:00",
  "updatedAt": "2024-05-01T00:00:00+00:00"}]})";
constexpr const char* kHomeGenius = R"({"snippets": [{"id": "g1", "abbreviation": "gen",
  "template": "Hi {{name}}", "createdAt": "2024-05-01T00:00:00+00:00",
  "updatedAt": "2024-05-01T00:00:00+00:00"}]})";

TEST_F(ProgramTest, ALegacyMigrationCarriesWhatOlderReleasesWroteAndDeletesNothingItKept) {
  const fs::path data = program.data_dir();
  put(data / "profiles.json", R"({"profiles": ["Work", "Home"], "currentProfile": "Work"})");
  storage::SnippetData work = storage::default_snippet_data();
  work.snippets.push_back(make_snippet("w1", "wsig"));
  work.snippets.back().updated_at = kWorkStamp;
  put(data / "profiles/Work/snippets.json", *storage::serialize_root(work));
  put(data / "profiles/Home/snippets.json", kHomeSnippets);
  put(data / "profiles/Home/genius_snippets.json", kHomeGenius);
  // Home deleted w1 once; Work, the current profile, still holds it.
  put(data / "profiles/Home/tombstones.json", R"({"tombstones": ["w1", "long-gone"]})");
  put(data / "profiles/Home/templates.json", "{\"templates\": [ not json");
  make_vault(data / "profiles/Work", "work vault");
  make_vault(data / "profiles/Home", "home vault");
  // The account's other device synced Work's w1 long ago.
  ASSERT_TRUE(a->sign_in());
  a->put_snippet("w1", kWorkStamp);
  ASSERT_TRUE(a->synced().success);

  ASSERT_TRUE(program.start());
  const std::string started = program.everything();
  EXPECT_THAT(started, Not(HasSubstr("Migration successful!")));
  EXPECT_THAT(started, HasSubstr("[Migration] Not carried over: Home/templates.json ("));
  EXPECT_THAT(started, HasSubstr("[Migration] Not carried over: the vault of profile Home; kept "
                                 "in profiles.migrated-"));
  EXPECT_THAT(program.ids(), UnorderedElementsAre("w1", "h1"));
  EXPECT_THAT(program.ids("get_all_genius_snippets"), UnorderedElementsAre("g1"));
  auto tombstones = core::read_file(data / "tombstones.json");
  ASSERT_TRUE(tombstones);
  EXPECT_THAT(*tombstones, Not(HasSubstr("\"w1\"")));
  EXPECT_THAT(*tombstones, HasSubstr("long-gone"));

  ASSERT_TRUE(program.sign_in(kEmail, kPassword));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(program.value("sync_now")["success"]);
    ASSERT_TRUE(a->synced().success);
  }
  expect_everywhere({"w1", "h1"});

  // The copy of the profiles survives a change of user.
  cloud.add_user("user-2", "bob@example.com", "a password of bob");
  ASSERT_TRUE(program.sign_in("bob@example.com", "a password of bob"));
  std::vector<std::string> migrated;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("profiles.migrated-")) migrated.push_back(name);
  }
  ASSERT_EQ(migrated.size(), 1u);
  EXPECT_TRUE(fs::exists(data / migrated.front() / "Home" / "templates.json"));
  EXPECT_TRUE(fs::exists(data / migrated.front() / "Home" / "vault_config.json"));
}

}  // namespace
}  // namespace quillet::testing_support
