// Signing in with the real sync engine behind the account.
#include <gtest/gtest.h>

#include "auth/account/account.h"
#include "sync/engine/support/sync_device.h"
#include "sync/engine/sync_api_client.h"

namespace quillet::testing_support {
namespace {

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
