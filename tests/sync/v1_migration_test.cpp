// The cloud store of version 1 (one folder per profile), met by two devices
// while some of its downloads fail: only a file the cloud does not have may
// be passed over; any other failure ends the migration before anything is
// deleted, and the next pass runs it again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/root_file.h"
#include "sync/cloud_metadata.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

using ::testing::HasSubstr;

std::string snippets_file(const std::string& id, const std::string& at) {
  storage::SnippetData data = storage::default_snippet_data();
  data.snippets.push_back(make_snippet(id));
  data.snippets.back().updated_at = at;
  return *storage::serialize_root(data);
}

class V1Migration : public SyncTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(b->sign_in());
    cloud.put_v1_layout(kSyncUser,
                        {{"Work", {{"snippets.json", snippets_file("w1", "2025-02-01T00:00:00Z")}}},
                         {"Home",
                          {{"snippets.json", snippets_file("h1", "2025-01-01T00:00:00Z")},
                           {"tombstones.json", R"({"tombstones": ["gone"]})"}}}});
  }
};

TEST_F(V1Migration, AFailedDownloadEndsTheMigrationBeforeAnythingIsDeleted) {
  struct Case {
    const char* what;
    const char* path;
    FakeCloud::Fault fault;
  };
  const Case cases[] = {
      {"server error", "Home/snippets.json", FakeCloud::Fault::reply(500, "busy")},
      {"cut copy", "Home/snippets.json", FakeCloud::Fault::cut_short(10)},
      {"tombstones", "Home/tombstones.json", FakeCloud::Fault::reply(503, "busy")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCloud::Fault fault = c.fault;
    cloud.inject(FakeCloud::Target::storage("download", c.path), fault.only(1));
    const sync::SyncResult failed = a->synced();
    EXPECT_FALSE(failed.success);
    ASSERT_EQ(failed.errors.size(), 1u);
    EXPECT_THAT(failed.errors[0], ::testing::StartsWith("Cloud migration failed: "));
    for (const std::string& e : failed.errors) EXPECT_FALSE(carries_secret(e)) << e;
    EXPECT_EQ(requests("delete", "Home/snippets.json"), 0u);
    EXPECT_TRUE(cloud_file("Home/snippets.json"));
    auto metadata = sync::parse_metadata(*cloud_file("sync_metadata.json"));
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(metadata->profiles);
  }

  ASSERT_TRUE(a->synced().success);
  EXPECT_TRUE(logged("[Sync] Cloud migration complete"));
  ASSERT_TRUE(b->synced().success);
  expect_both_hold({"w1", "h1"});
  for (const std::string& path : cloud.file_paths(kSyncUser)) {
    EXPECT_EQ(path.find('/'), std::string::npos) << path;
  }
  EXPECT_THAT(*cloud_file("tombstones.json"), HasSubstr("\"gone\""));
}

}  // namespace
}  // namespace quillet::testing_support
