// Data files that do not read, on a device or in the cloud. A local file that
// another program, a disk fault or a hand edit damaged is never uploaded: the
// entries the program holds take its place and go up, the damaged file is
// kept, and the user is told. A cloud copy that does not read is kept aside
// and repaired by a device that holds a good one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "sync/data_file_writer.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kT1 = "2026-03-14T08:00:01+00:00";
constexpr const char* kT2 = "2026-03-14T08:00:02+00:00";

bool kept_beside(const fs::path& dir, std::string_view part) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename().string().find(part) != std::string::npos) return true;
  }
  return false;
}

class DamagedFiles : public SyncTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(b->sign_in());
    a->put_snippet("s1", kT1);
    a->put_snippet("s2", kT1);
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
  }
};

TEST_F(DamagedFiles, ALocalFileThatDoesNotReadIsNeverUploaded) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string good = *a->store.read("snippets.json");
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"bad UTF-8", std::string(good).replace(good.find("Content"), 1, "\xC3\x28")},
      {"empty", ""},
  };
  std::vector<std::string> ids{"s1", "s2"};
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "a" + std::to_string(n++);
    ids.push_back(id);
    a->put_snippet(id, kT2);
    a->store.write("snippets.json", c.bytes);
    const std::size_t uploads = requests("upload", "snippets.json");
    const sync::SyncResult result = a->synced();
    ASSERT_TRUE(result.success) << c.what << ": " << result.errors.front();
    ASSERT_EQ(result.notices.size(), 1u) << c.what;
    EXPECT_THAT(result.notices.front(), HasSubstr("snippets.json did not read")) << c.what;
    EXPECT_EQ(requests("upload", "snippets.json"), uploads + 1) << c.what;
    EXPECT_NE(cloud_file("snippets.json"), c.bytes) << c.what;
    EXPECT_NE(cloud_file("snippets.json")->find(id), std::string::npos) << c.what;
    EXPECT_TRUE(kept_beside(a->store.dir_.path(), "snippets.json.unreadable-")) << c.what;
    EXPECT_THAT(a->store.read("snippets.json"), ::testing::Optional(HasSubstr(id))) << c.what;
    ASSERT_TRUE(b->synced().success) << c.what;
    for (const fs::path& kept :
         entries_starting_with(a->store.dir_.path(), "snippets.json.unreadable-")) {
      fs::remove(kept);
    }
    expect_both_hold(ids);
  }
}

// A save can write the file anew between a pass's check and its repair: the
// repair then finds it reading and leaves it, and the pass goes on with it.
TEST_F(DamagedFiles, TheRepairLeavesAFileThatReadsAgain) {
  const std::string before = *a->store.read("snippets.json");
  auto kept = sync::rewrite_from_store(*a->store.storage, sync::FileType::Snippets, a->store.clock);
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_FALSE(*kept);
  EXPECT_EQ(a->store.read("snippets.json"), before);
  EXPECT_FALSE(kept_beside(a->store.dir_.path(), "snippets.json.unreadable-"));

  a->store.write("snippets.json", before.substr(0, before.size() / 2));
  kept = sync::rewrite_from_store(*a->store.storage, sync::FileType::Snippets, a->store.clock);
  ASSERT_TRUE(kept) << kept.error().text();
  ASSERT_TRUE(*kept);
  EXPECT_TRUE(kept_beside(a->store.dir_.path(), (*kept)->filename().string()));
  EXPECT_EQ(a->store.read("snippets.json"), before);
}

TEST_F(DamagedFiles, ACloudCopyThatDoesNotReadIsRepairedByADeviceWithAGoodOne) {
  const std::string good = *cloud_file("snippets.json");
  cloud.put_file(kSyncUser, "snippets.json", good.substr(0, good.size() - 10));
  b->put_snippet("s3", kT2);
  // Once, the copy may have been damaged on its way; the same copy again is
  // the cloud's own.
  auto first = b->pass();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->errors.size(), 1u);
  EXPECT_THAT(first->errors.front(), HasSubstr("Snippets: Failed to parse cloud snippets: "));
  const sync::SyncResult repaired = b->synced();
  ASSERT_TRUE(repaired.success) << repaired.errors.front();
  ASSERT_EQ(repaired.notices.size(), 1u);
  EXPECT_THAT(repaired.notices.front(), HasSubstr("The cloud's snippets.json did not read"));
  EXPECT_TRUE(kept_beside(b->store.dir_.path(), "cloud_snippets.json"));
  ASSERT_TRUE(a->synced().success);
  expect_both_hold({"s1", "s2", "s3"});

  // A device without a good copy of its own cannot repair it, and says so.
  cloud.inject(FakeCloud::Target::storage("upload", "templates.json"),
               FakeCloud::Fault::stored_as("{\"templates\": [").only(1));
  a->store.write("templates.json", R"({"templates": []})");
  ASSERT_TRUE(a->synced().success);
  const sync::SyncResult failed = b->synced();
  EXPECT_FALSE(failed.success);
  ASSERT_EQ(failed.errors.size(), 1u);
  EXPECT_THAT(failed.errors.front(), HasSubstr("Templates: Failed to parse cloud templates: "));
  EXPECT_FALSE(b->store.read("templates.json"));
  // The device that uploaded it reads it back at its next passes and repairs it.
  EXPECT_FALSE(a->synced().success);
  const sync::SyncResult checked = a->synced();
  ASSERT_TRUE(checked.success);
  ASSERT_EQ(checked.notices.size(), 1u);
  EXPECT_THAT(checked.notices.front(), HasSubstr("The cloud's templates.json did not read"));
  ASSERT_TRUE(b->synced().success);
  EXPECT_TRUE(b->store.read("templates.json"));
  expect_both_hold({"s1", "s2", "s3"});
}

}  // namespace
}  // namespace quillet::testing_support
