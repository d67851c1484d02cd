// Two devices of one account whose cloud answers badly: a download whose 200
// reply is cut short, empty, another file's or far too large, a 404 that is
// not the service's own answer, and replies cut inside a secret. The file
// fails with a clear error, nothing local changes, no error text quotes a
// secret, and every entry reaches both devices once the cloud answers well.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/account.h"
#include "storage/vault_lifecycle.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kT1 = "2026-03-14T08:00:01+00:00";
constexpr const char* kT2 = "2026-03-14T08:00:02+00:00";

class DamagedReplies : public SyncTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(a->sign_in());
    ASSERT_TRUE(b->sign_in());
    a->put_snippet("s1", kT1);
    a->store.write("genius_snippets.json", R"({"snippets": []})");
    ASSERT_TRUE(a->synced().success);
    ASSERT_TRUE(b->synced().success);
    ASSERT_THAT(b->snippet_ids(), ::testing::ElementsAre("s1"));
  }
  // The one error of a pass that must fail.
  std::string failed_pass(SyncDevice& device) {
    device.advance(1s);
    auto result = device.pass();
    EXPECT_TRUE(result) << (result ? "" : result.error().text());
    if (!result) return result.error().text();
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->errors.size(), 1u);
    for (const std::string& e : result->errors) EXPECT_FALSE(carries_secret(e)) << e;
    return result->errors.empty() ? "" : result->errors.front();
  }
};

TEST_F(DamagedReplies, ADamagedDownloadFailsTheFileAndChangesNothing) {
  struct Case {
    const char* what;
    FakeCloud::Fault fault;
    const char* error;
  };
  const Case cases[] = {
      {"cut", FakeCloud::Fault::cut_short(20), "Snippets: Failed to parse cloud snippets: "},
      {"empty", FakeCloud::Fault::reply(200, ""), "Snippets: Failed to parse cloud snippets: "},
      {"foreign", FakeCloud::Fault::foreign("genius_snippets.json"),
       "Snippets: Failed to parse cloud snippets: missing field `settings`"},
      {"oversized", FakeCloud::Fault::reply(200, std::string(10 << 20, ' ')),
       "Snippets: Download too large: more than 1048576 bytes"},
  };
  std::vector<std::string> ids{"s1"};
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "a" + std::to_string(n++);
    ids.push_back(id);
    a->put_snippet(id, kT2);
    ASSERT_TRUE(a->synced().success) << c.what;
    const std::optional<std::string> before = b->store.read("snippets.json");
    FakeCloud::Fault fault = c.fault;
    cloud.inject(FakeCloud::Target::storage("download", "snippets.json"), fault.only(1));
    EXPECT_THAT(failed_pass(*b), StartsWith(c.error)) << c.what;
    EXPECT_EQ(b->store.read("snippets.json"), before) << c.what;
    EXPECT_TRUE(b->files_read()) << c.what;
    // The cache did not take the damaged copy: the next pass fetches it again.
    ASSERT_TRUE(b->synced().success) << c.what;
    ASSERT_TRUE(a->synced().success) << c.what;
    expect_both_hold(ids);
  }
}

TEST_F(DamagedReplies, ACutVaultFileIsNotWrittenAndTheVaultStillOpens) {
  const crypto::SecretBytes password = crypto::SecretBytes::from_text("vault password");
  ASSERT_TRUE(storage::vault_create(a->vault, password));
  ASSERT_TRUE(a->synced().success);
  cloud.inject(FakeCloud::Target::storage("download", "vault.json"),
               FakeCloud::Fault::cut_short(30).only(1));
  EXPECT_THAT(failed_pass(*b), StartsWith("Vault: Failed to parse cloud vault: "));
  EXPECT_FALSE(b->store.read("vault.json"));
  ASSERT_TRUE(b->synced().success);
  EXPECT_EQ(b->store.read("vault.json"), a->store.read("vault.json"));
  EXPECT_TRUE(storage::vault_unlock(b->vault, password));
  expect_both_hold({"s1"});
}

TEST_F(DamagedReplies, OnlyTheServicesOwnNotFoundMeansMissing) {
  a->put_snippet("s2", kT2);
  ASSERT_TRUE(a->synced().success);
  b->put_snippet("s3", kT2);
  cloud.inject(FakeCloud::Target::storage("download", "snippets.json"),
               FakeCloud::Fault::reply(404, "<html><body>404 Not Found</body></html>").only(1));
  EXPECT_EQ(failed_pass(*b),
            "Snippets: Download failed (404 Not Found): <html><body>404 Not Found</body></html>");
  EXPECT_EQ(requests("upload", "snippets.json"), 2u);
  ASSERT_TRUE(b->synced().success);
  ASSERT_TRUE(a->synced().success);
  expect_both_hold({"s1", "s2", "s3"});
}

TEST_F(DamagedReplies, ErrorTextsQuoteNoSecretAndOnlyAShortExcerpt) {
  // The metadata names both devices by their fingerprints.
  a->put_snippet("s2", kT2);
  ASSERT_TRUE(a->synced().success);
  const std::string metadata = *cloud_file("sync_metadata.json");
  const std::size_t inside = metadata.find(a->fingerprint()) + 30;
  cloud.inject(FakeCloud::Target::storage("download", "sync_metadata.json"),
               FakeCloud::Fault::cut_short(metadata.size() - inside).only(1));
  b->advance(1s);
  auto cut = b->pass();
  ASSERT_FALSE(cut);
  EXPECT_THAT(cut.error().text(), StartsWith("Failed to parse JSON: "));
  EXPECT_FALSE(carries_secret(cut.error().text())) << cut.error().text();

  cloud.inject(FakeCloud::Target::storage("download", "snippets.json"),
               FakeCloud::Fault::reply(500, std::string(5000, 'e')).only(1));
  const std::string long_body = failed_pass(*b);
  EXPECT_THAT(long_body, StartsWith("Snippets: Download failed (500 Internal Server Error): eee"));
  EXPECT_LT(long_body.size(), 400u);

  // A login reply cut inside the new session token, on a third device.
  core::SerialExecutor initial_pass;
  FixedIdentity third("machine-c", "desk");
  account::Account account(account::AccountServices{b->store.clock,
                                                    initial_pass,
                                                    b->store.login,
                                                    third,
                                                    *b->store.storage,
                                                    b->vault,
                                                    {},
                                                    *b->engine,
                                                    settings()});
  cloud.inject(FakeCloud::Target::function("auth-login"), FakeCloud::Fault::cut_short(3).only(1));
  auto login = account.auth_login("ann@example.com",
                                  crypto::SecretBytes::from_text("a password of ann"), false);
  ASSERT_FALSE(login);
  EXPECT_THAT(login.error().text(), StartsWith("Failed to parse response: "));
  EXPECT_FALSE(carries_secret(login.error().text())) << login.error().text();
  EXPECT_THAT(login.error().text(), ::testing::Not(HasSubstr("tok_")));

  ASSERT_TRUE(b->synced().success);
  ASSERT_TRUE(a->synced().success);
  expect_both_hold({"s1", "s2"});
}

}  // namespace
}  // namespace quillet::testing_support
