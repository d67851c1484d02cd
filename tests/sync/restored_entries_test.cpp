// A record brought back or edited after its deletion reached the cloud lives:
// the undo of a bulk delete after a pass, and an edit on a device that had not
// yet seen another device's deletion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/rfc3339.h"
#include "sync/support/program_device.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class RestoredEntries : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.sign_in(kEmail, kPassword));
    one = create_snippet("one");
    two = create_snippet("two");
    ASSERT_TRUE(program.value("sync_now")["success"]);
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(a->synced().success);
    ASSERT_THAT(a->snippet_ids(), UnorderedElementsAre(one, two));
  }
  void sync_both(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      ASSERT_TRUE(program.value("sync_now")["success"]);
      ASSERT_TRUE(a->synced().success);
    }
  }
  std::string one;
  std::string two;
};

TEST_F(RestoredEntries, TheUndoOfABulkDeleteAfterAPassLives) {
  // The list keeps a copy of the records its bulk change touched.
  const Json record = program.value("get_snippet", {{"id", one}});
  ASSERT_EQ(program.value("bulk_delete_snippets", {{"ids", {one}}}), 1);
  sync_both(1);
  ASSERT_THAT(a->snippet_ids(), ElementsAre(two));

  ASSERT_EQ(program.value("bulk_restore_snippets", {{"snippets", Json::array({record})}}), 1);
  sync_both(3);
  expect_everywhere({one, two});
}

TEST_F(RestoredEntries, AnEditMadeAfterADeletionElsewhereLives) {
  a->set_clock(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
  a->delete_snippet(one);
  ASSERT_TRUE(a->synced().success);
  std::this_thread::sleep_for(20ms);
  program.value("update_snippet", {{"id", one}, {"snippet", {{"content", "edited after"}}}});
  sync_both(3);
  auto kept = a->store.storage->find_snippet(one);
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->content, "edited after");
  expect_everywhere({one, two});
}

}  // namespace
}  // namespace quillet::testing_support
