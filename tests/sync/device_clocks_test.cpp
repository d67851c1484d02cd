// Devices whose clocks are off, told by the cloud service's Date header: the
// program stamps its changes and deletions with the service's time once it
// knows its own clock is off by more than a minute, says so once, and so a
// deletion made on a clock far behind is not expired by the other devices,
// and an edit made on a clock ahead does not win over a newer one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/rfc3339.h"
#include "sync/support/program_device.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

core::UtcTime machine_now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

class DeviceClocks : public ProgramTest {
 protected:
  // The cloud's clock and those of devices a and b are `ahead` of the
  // machine's, and so of the program's.
  void start_with_cloud_clock(std::chrono::seconds ahead) {
    cloud.set_clock_offset(ahead);
    a->set_clock(machine_now() + ahead);
    b->set_clock(machine_now() + ahead);
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.sign_in(kEmail, kPassword));
    ASSERT_TRUE(a->sign_in());
  }
  void sync_both(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      ASSERT_TRUE(program.value("sync_now")["success"]);
      ASSERT_TRUE(a->synced().success);
    }
  }
  std::size_t lines_with(std::string_view part) {
    std::size_t n = 0;
    const std::string all = program.everything();
    for (std::size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) {
      ++n;
    }
    return n;
  }
};

TEST_F(DeviceClocks, ADeletionOnAClockFarBehindIsNotExpiredByTheOthers) {
  start_with_cloud_clock(std::chrono::days(31));
  a->put_snippet("kept", core::to_rfc3339(a->store.clock.utc_now()));
  a->put_snippet("deleted", core::to_rfc3339(a->store.clock.utc_now()));
  ASSERT_TRUE(a->synced().success);
  ASSERT_TRUE(b->sign_in());
  ASSERT_TRUE(b->synced().success);
  ASSERT_TRUE(program.value("sync_now")["success"]);
  const Json status = program.value("sync_get_status");
  ASSERT_EQ(status["notices"].size(), 1u) << status.dump();
  EXPECT_THAT(std::string(status["notices"][0]), HasSubstr("clock is 31 days behind"));

  // The program deletes; a takes the deletion and, at its next change, puts
  // the tombstones back up as it keeps them; b, which still holds the entry,
  // syncs only then.
  ASSERT_TRUE(program.invoke("delete_snippet", {{"id", "deleted"}})["ok"]);
  ASSERT_TRUE(program.value("sync_now")["success"]);
  ASSERT_TRUE(a->synced().success);
  a->put_snippet("kept", core::to_rfc3339(a->store.clock.utc_now()), "edited on a");
  ASSERT_TRUE(a->synced().success);
  ASSERT_TRUE(b->synced().success);
  EXPECT_THAT(b->snippet_ids(), ElementsAre("kept"));
  sync_both(2);
  EXPECT_THAT(a->snippet_ids(), ElementsAre("kept"));
  EXPECT_EQ(lines_with("[Sync] This device's clock is 31 days behind"), 1u);
  expect_everywhere({"kept"});
}

TEST_F(DeviceClocks, AnEditOnAClockAheadDoesNotWinOverANewerOne) {
  start_with_cloud_clock(-10min);
  const std::string id = create_snippet("shared");
  sync_both(1);
  program.value("update_snippet",
                {{"id", id}, {"snippet", {{"content", "older, on the program"}}}});
  ASSERT_TRUE(program.value("sync_now")["success"]);
  a->set_clock(machine_now() - 10min + 1s);
  a->put_snippet(id, core::to_rfc3339(a->store.clock.utc_now()), "newer, on a");
  sync_both(2);
  for (const Json& snippet : program.value("get_all_snippets")) {
    EXPECT_EQ(snippet["content"], "newer, on a");
  }
  auto on_a = a->store.storage->find_snippet(id);
  ASSERT_TRUE(on_a && *on_a);
  EXPECT_EQ((*on_a)->content, "newer, on a");
  expect_everywhere({id});
}

}  // namespace
}  // namespace quillet::testing_support
