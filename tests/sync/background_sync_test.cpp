// The background loop and the sync commands' operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "bookkeeping/sync_state.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// One interval second lasts a millisecond here, so the loop's shortest wait
// (60 interval seconds) is 60 ms.
class BackgroundSync : public SyncTest {
 protected:
  BackgroundSync() { a = std::make_unique<SyncDevice>(cloud, "machine-a", settings(), 1ms); }

  // Compares whole lines, so the text must match exactly, numbers included.
  std::size_t count(std::string_view line) const {
    std::size_t n = 0;
    for (const std::string& l : log.err_lines()) n += l == line;
    return n;
  }
  // Waits (at most 20 s) until `done` holds.
  template <class Done>
  bool eventually(Done done) {
    // 2000 rounds of 10 ms make the 20 s. The condition is evaluated once more on return, so a
    // change during the last sleep still counts.
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
  }
};

// Signing in again must neither leave the old loop running beside the new one nor start a second.
// The interval of 3600 lasts 3.6 s at this scale.
TEST_F(BackgroundSync, LoginLogoutLoginLeavesExactlyOneLoop) {
  ASSERT_TRUE(a->engine->sync_set_interval(3600));
  ASSERT_TRUE(a->sign_in());
  EXPECT_EQ(a->engine->running_loops(), 1);
  a->engine->stop_background_sync();
  ASSERT_TRUE(a->sign_in());
  // The old loop ends on its own thread, so its last line is awaited before the loops are counted.
  ASSERT_TRUE(eventually([&] { return count("[Sync] Background sync loop stopped") == 1; }));
  EXPECT_EQ(a->engine->running_loops(), 1);
  // A second start while a manager exists replaces it and starts no loop.
  ASSERT_TRUE(a->sign_in());
  EXPECT_EQ(a->engine->running_loops(), 1);
  EXPECT_EQ(count("[Sync] Starting background sync loop"), 2u);
}

// The stored value and the wait differ on purpose: zero is kept as it was set, while the loop
// waits at least 60 interval seconds.
TEST_F(BackgroundSync, AnIntervalOfZeroIsStoredButWaitsAMinute) {
  ASSERT_TRUE(a->engine->sync_set_interval(0));
  EXPECT_EQ(sync::load_sync_state(a->store.dir_.path()).sync_interval_secs, 0u);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(a->sign_in());
  ASSERT_TRUE(eventually(
      [&] { return count("[Sync] Background sync completed: 0 uploaded, 0 downloaded") >= 2; }));
  // Each cycle comes after its wait, so two completed cycles take at least 2 x 60 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 120ms);
  // The line names the wait the loop keeps, not the stored value.
  EXPECT_GE(count("[Sync] Background sync triggered (interval: 60s)"), 2u);
  EXPECT_EQ(count("[Sync] Background sync triggered (interval: 0s)"), 0u);
}

// The largest 64-bit value must not overflow into a short or past deadline, which would trigger a
// cycle at once.
TEST_F(BackgroundSync, AHugeIntervalSleepsUntilStopped) {
  ASSERT_TRUE(a->engine->sync_set_interval(std::numeric_limits<std::uint64_t>::max()));
  ASSERT_TRUE(a->sign_in());
  a->engine->stop_background_sync();
  // Reaching zero within the 20 s shows that stopping wakes the loop from its sleep instead of
  // waiting for the interval to pass.
  ASSERT_TRUE(eventually([&] { return a->engine->running_loops() == 0; }));
  EXPECT_EQ(count("[Sync] Background sync triggered (interval: 18446744073709551615s)"), 0u);
}

// Disabling leaves the loop alive: it still wakes, but logs a skip instead of syncing.
TEST_F(BackgroundSync, DisabledSyncSkipsCyclesAndPasses) {
  ASSERT_TRUE(a->sign_in());
  ASSERT_TRUE(a->engine->sync_set_enabled(false));
  ASSERT_TRUE(
      eventually([&] { return count("[Sync] Background sync skipped - sync is disabled") >= 1; }));
  // A pass asked for while sync is disabled returns a result that carries the message in its
  // errors; without a login, as in the next test, the call itself fails.
  auto disabled = a->engine->sync_now(nullptr);
  ASSERT_TRUE(disabled);
  EXPECT_THAT(disabled->errors, ElementsAre("Sync is disabled"));
  EXPECT_FALSE(a->engine->sync_get_status().sync_enabled);
}

// Before a login the status still answers, with defaults: online, enabled, an interval of 300 and
// no last sync.
TEST_F(BackgroundSync, CommandsWithoutALogin) {
  auto now = a->engine->sync_now(nullptr);
  ASSERT_FALSE(now);
  EXPECT_EQ(now.error().text(), "Sync not initialized");
  const sync::SyncStatus status = a->engine->sync_get_status();
  EXPECT_FALSE(status.is_syncing);
  EXPECT_TRUE(status.is_online);
  EXPECT_TRUE(status.sync_enabled);
  EXPECT_EQ(status.sync_interval_secs, 300u);
  EXPECT_EQ(status.pending_changes, 0u);
  EXPECT_FALSE(status.last_sync);

  // Enabling succeeds even though no manager can be made without credentials; only the log tells.
  ASSERT_TRUE(a->engine->sync_set_enabled(true));
  EXPECT_EQ(count("[Sync] Cannot initialize sync - no auth credentials"), 1u);
  // Changes recorded meanwhile are counted once a manager exists.
  a->put_snippet("s1", "2026-03-14T08:00:00+00:00");
  ASSERT_TRUE(a->sign_in());
  // The snippet written before the login is the one pending change; the pass below brings the
  // count back to 0 and sets the time of the last sync.
  EXPECT_EQ(a->engine->sync_get_status().pending_changes, 1u);
  ASSERT_TRUE(a->synced().success);
  const sync::SyncStatus after = a->engine->sync_get_status();
  EXPECT_EQ(after.pending_changes, 0u);
  EXPECT_TRUE(after.last_sync);
}

// Stopping the background sync drops the manager but keeps the login, so enabling has the
// credentials to build a new one, and the pass at the end shows that it works.
TEST_F(BackgroundSync, EnablingWithALoginAndNoManagerCreatesOne) {
  ASSERT_TRUE(a->sign_in());
  a->engine->stop_background_sync();
  ASSERT_TRUE(a->engine->sync_set_enabled(true));
  EXPECT_EQ(count("[Sync] Sync manager initialized successfully"), 1u);
  EXPECT_TRUE(a->synced().success);
}

}  // namespace
}  // namespace quillet::testing_support
