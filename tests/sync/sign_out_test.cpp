// Signing out with changes that have not reached the cloud, then signing in
// as another account: the sign-out asks first, the status keeps counting the
// pending changes, and the change of user keeps what the previous account's
// cloud does not hold, in a folder it names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files.h"
#include "storage/root_file.h"
#include "sync/support/program_device.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

std::vector<std::string> ids_in(const fs::path& file) {
  std::vector<std::string> ids;
  auto text = core::read_file(file);
  EXPECT_TRUE(text) << file;
  if (!text) return ids;
  auto root = storage::parse_root<storage::SnippetData>(*text);
  EXPECT_TRUE(root) << file;
  if (!root) return ids;
  for (const storage::Snippet& s : root->snippets) ids.push_back(s.id);
  return ids;
}

TEST_F(ProgramTest, ASignOutThatWouldLoseChangesAsksAndAChangeOfUserKeepsThem) {
  cloud.add_user("user-2", "bob@example.com", "a password of bob");
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(program.sign_in(kEmail, kPassword));
  const std::string synced = create_snippet("synced");
  ASSERT_TRUE(program.value("sync_now")["success"]);

  // Offline from here: nothing more reaches the cloud.
  cloud.inject(FakeCloud::Target::storage("check"), FakeCloud::Fault::reply(502, "down"));
  const std::string offline = create_snippet("made offline");
  const Json held = program.invoke("auth_logout");
  ASSERT_EQ(held["ok"], false) << held.dump();
  EXPECT_THAT(std::string(held["v"]), StartsWith("Not signed out: "));
  EXPECT_THAT(std::string(held["v"]), HasSubstr("snippets"));
  EXPECT_EQ(program.value("auth_check")["authenticated"], true);
  EXPECT_GE(program.value("sync_get_status")["pendingChanges"], 1);

  ASSERT_TRUE(program.invoke("auth_logout", {{"force", true}})["ok"]);
  EXPECT_EQ(program.value("auth_check")["authenticated"], false);
  EXPECT_GE(program.value("sync_get_status")["pendingChanges"], 1);
  const std::string signed_out = create_snippet("made signed out");
  cloud.clear_faults();

  const Json bob = program.value("auth_login",
                                 {{"email", "bob@example.com"}, {"password", "a password of bob"}});
  ASSERT_EQ(bob["success"], true) << bob.dump();
  ASSERT_TRUE(bob["notice"].is_string()) << bob.dump();
  const std::string notice = bob["notice"];
  const std::size_t at = notice.find(program.data_dir().string());
  ASSERT_NE(at, std::string::npos) << notice;
  const fs::path kept = notice.substr(at);
  EXPECT_THAT(kept.filename().string(), StartsWith("previous-account-"));
  EXPECT_THAT(ids_in(kept / "snippets.json"), UnorderedElementsAre(synced, offline, signed_out));
  EXPECT_TRUE(fs::is_directory(kept / "sync_backups"));
  EXPECT_TRUE(program.ids().empty());
  EXPECT_THAT(program.everything(), HasSubstr("[Data] Kept what the previous account's cloud"));

  // After a restart the new account's files read; the kept ones stay.
  ASSERT_TRUE(program.restart());
  EXPECT_TRUE(program.ids().empty());
  EXPECT_THAT(ids_in(kept / "snippets.json"), UnorderedElementsAre(synced, offline, signed_out));
  auto file = core::read_file(program.data_dir() / "snippets.json");
  EXPECT_TRUE(!file || storage::parse_root<storage::SnippetData>(*file));
  // The previous account's cloud holds what reached it, as its other device sees.
  ASSERT_TRUE(a->sign_in());
  ASSERT_TRUE(a->synced().success);
  EXPECT_THAT(a->snippet_ids(), UnorderedElementsAre(synced));
  EXPECT_TRUE(a->files_read());
}

}  // namespace
}  // namespace quillet::testing_support
