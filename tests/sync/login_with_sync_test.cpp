// Signing in with the real sync engine behind the account.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "auth/account.h"
#include "auth/last_user_id.h"
#include "bookkeeping/tombstones.h"
#include "sync/support/sync_device.h"
#include "sync/sync_api_client.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

TEST_F(SyncTest, ALoginWhoseSessionSyncRefusesDoesNotSucceed) {
  core::SerialExecutor initial_pass;
  account::Account account(account::AccountServices{a->store.clock,
                                                    initial_pass,
                                                    a->store.login,
                                                    a->identity,
                                                    *a->store.storage,
                                                    a->vault,
                                                    {},
                                                    *a->engine,
                                                    settings()});
  cloud.inject(FakeCloud::Target::storage("check"), FakeCloud::Fault::reply(401).only(1));
  auto refused = account.auth_login("ann@example.com",
                                    crypto::SecretBytes::from_text("a password of ann"), false);
  ASSERT_TRUE(refused) << refused.error().text();
  EXPECT_FALSE(refused->success);
  EXPECT_EQ(refused->message, "Session invalid - logged out");
  EXPECT_FALSE(a->store.login.current_user_id());
  EXPECT_FALSE(std::filesystem::exists(a->store.file("auth.dat")));
  EXPECT_EQ(a->engine->running_loops(), 0);
  EXPECT_TRUE(logged("[Sync] Session invalid during init, triggering logout"));

  auto accepted = account.auth_login("ann@example.com",
                                     crypto::SecretBytes::from_text("a password of ann"), false);
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(accepted->success);
  EXPECT_EQ(a->engine->running_loops(), 1);
  EXPECT_EQ(initial_pass.run_all(), 1u);
  EXPECT_TRUE(a->engine->sync_get_status().last_sync);
}

// Another account signs in on A while a pass of the first account runs: the
// pass ends before A's data folder is wiped, so nothing of the first account
// is written into the new account's folder or reaches its cloud, and the
// first account's other device keeps its entries.
TEST_F(SyncTest, AChangeOfUserLetsTheRunningPassEndBeforeTheWipe) {
  cloud.add_user("user-2", "bob@example.com", "a password of bob");
  ASSERT_TRUE(a->sign_in());
  ASSERT_TRUE(b->sign_in());
  b->put_snippet("s1", "2026-03-14T08:00:01+00:00");
  b->put_snippet("s0", "2026-03-14T08:00:01+00:00");
  ASSERT_TRUE(b->synced().success);
  b->advance(1s);
  b->delete_snippet("s0");
  ASSERT_TRUE(b->synced().success);

  // A's first pass waits in its download of the first account's snippets.
  cloud.inject(FakeCloud::Target::storage("download", "snippets.json"),
               FakeCloud::Fault::held(FakeCloud::Fault{}).only(1));
  const std::size_t downloads = requests("download", "snippets.json");
  std::thread pass([&] { EXPECT_TRUE(a->synced().success); });
  while (requests("download", "snippets.json") == downloads) std::this_thread::sleep_for(5ms);

  core::SerialExecutor initial_pass;
  account::Account account(account::AccountServices{a->store.clock,
                                                    initial_pass,
                                                    a->store.login,
                                                    a->identity,
                                                    *a->store.storage,
                                                    a->vault,
                                                    {},
                                                    *a->engine,
                                                    settings()});
  ASSERT_TRUE(account::save_last_user_id(a->store.dir_.path(), kSyncUser));
  std::thread login([&] {
    auto signed_in = account.auth_login("bob@example.com",
                                        crypto::SecretBytes::from_text("a password of bob"), false);
    ASSERT_TRUE(signed_in) << signed_in.error().text();
    EXPECT_TRUE(signed_in->success);
  });
  while (!logged("[Sync] Stopping background sync loop") &&
         !logged("[Data] Local data cleared successfully")) {
    std::this_thread::sleep_for(5ms);
  }
  cloud.release();
  login.join();
  pass.join();
  EXPECT_EQ(initial_pass.run_all(), 1u);

  EXPECT_TRUE(a->snippet_ids().empty());
  EXPECT_TRUE(a->snippet_ids_after_restart().empty());
  EXPECT_TRUE(a->files_read());
  EXPECT_TRUE(sync::load_tombstones(a->store.dir_.path()).empty());
  for (const std::string& path : cloud.file_paths("user-2")) {
    const std::string bytes = *cloud.file("user-2", path);
    for (const char* id : {"\"s0\"", "\"s1\""}) {
      EXPECT_EQ(bytes.find(id), std::string::npos) << path << ": " << bytes;
    }
  }
  ASSERT_TRUE(b->synced().success);
  EXPECT_THAT(b->snippet_ids(), ::testing::ElementsAre("s1"));
  EXPECT_TRUE(b->files_read());
}

TEST(SyncProxy, TheLoggedProxyCarriesNoUserInformation) {
  core::LogCapture log;
  account::CloudSettings cloud;
  cloud.base_url = "http://127.0.0.1:9";
  auto client =
      sync::SyncApiClient::create(cloud, "u", crypto::SecretBytes::from_text("t"),
                                  std::string("http://proxyuser:proxysecret@127.0.0.1:3128"));
  ASSERT_TRUE(client);
  ASSERT_EQ(log.err_lines().size(), 1u);
  EXPECT_EQ(log.err_lines()[0], "[Sync] Using proxy: http://127.0.0.1:3128");
  auto bad = sync::SyncApiClient::create(cloud, "u", crypto::SecretBytes::from_text("t"),
                                         std::string("ftp://[::1"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("Invalid proxy URL: ")) << bad.error().text();
}

}  // namespace
}  // namespace quillet::testing_support
