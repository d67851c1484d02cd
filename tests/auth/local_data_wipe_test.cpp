/*
 * Runs the wipe directly on a data folder and checks the deletions and log lines it leaves,
 * including when an entry cannot be deleted or nothing is there. It also pins how the last user id
 * is read and saved, since a login compares that id to decide whether local data survives. The
 * last test follows that decision through a whole login.
 */
#include "auth/local_data_wipe.h"

#include <gtest/gtest.h>

#include "auth/last_user_id.h"
#include "auth/support/account_fixture.h"

namespace quillet::account {
namespace {

class WipeTest : public testing_support::AccountTest {};

TEST_F(WipeTest, AFileThatCannotBeDeletedIsLoggedAndTheWipeGoesOn) {
  write("snippets.json", R"({"snippets":[],"settings":{}})");
  // Makes profiles.json a non-empty folder, so deleting it as a file fails.
  write("profiles.json/in-the-way", "x");
  write("sync_cache.json", "{}");
  clear_all_local_data(storage, vault, {}, clock);
  EXPECT_FALSE(exists("snippets.json"));
  EXPECT_FALSE(exists("sync_cache.json"));
  bool failure_logged = false;
  for (const auto& line : err_lines()) {
    failure_logged = failure_logged || line.starts_with("[Data] Failed to delete profiles.json: ");
  }
  EXPECT_TRUE(failure_logged);
  EXPECT_EQ(err_lines().back(), "[Data] Local data cleared successfully");
}

TEST_F(WipeTest, NothingToDeleteLogsOnlyTheFrame) {
  clear_all_local_data(storage, vault, {}, clock);
  EXPECT_EQ(err_lines(),
            (std::vector<std::string>{"[Data] Clearing all local data from " + data_dir.string(),
                                      "[Data] Local data cleared successfully"}));
}

TEST_F(WipeTest, TheLastUserIdIsReadAsStoredOrNotAtAll) {
  EXPECT_FALSE(read_last_user_id(data_dir));
  ASSERT_TRUE(save_last_user_id(data_dir / "new", "user-ann"));
  EXPECT_EQ(read_last_user_id(data_dir / "new"), "user-ann");
  // The byte 0xff never occurs in UTF-8, so the id is dropped whole instead of returned in part.
  write("last_user_id.txt", "user-\xff");
  EXPECT_FALSE(read_last_user_id(data_dir));

  write("not-a-folder", "x");
  auto saved = save_last_user_id(data_dir / "not-a-folder", "user-ann");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().text().starts_with("Failed to create config dir: "));
}

TEST_F(WipeTest, AnUnreadableLastUserIdCountsAsNoPreviousAccount) {
  write("last_user_id.txt", "user-\xff");
  write("tombstones.json", "{}");
  sign_in_ann();
  // An unreadable id must not count as a different account, or this login would wipe the data.
  EXPECT_TRUE(exists("tombstones.json"));
  EXPECT_EQ(read("last_user_id.txt"), "user-ann");
}

}  // namespace
}  // namespace quillet::account
