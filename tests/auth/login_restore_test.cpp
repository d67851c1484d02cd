/*
 * Checks auth_init, which brings back a login from auth.dat at startup and starts sync for it. The
 * tests separate the two places a login lives, memory and disk, by clearing one and keeping the
 * other, then look at which login is held afterwards and which sync events were added. A missing
 * file is no error, while a file that does not open is one and is left unchanged.
 */
#include <gtest/gtest.h>

#include "auth/support/account_fixture.h"

namespace quillet::account {
namespace {

class RestoreTest : public testing_support::AccountTest {
 protected:
  // A login of an earlier run: auth.dat on disk, nothing in memory.
  void earlier_run() {
    sign_in_ann();
    token = cloud.sessions().at(0).token;
    // Clears the login in memory only; auth.dat stays for auth_init to find.
    login.clear_auth_state();
    // Sign-in has already recorded a start and a run, so new_events skips those two.
    started = sync.events().size();
  }
  std::vector<std::string> new_events() const {
    const auto all = sync.events();
    return {all.begin() + static_cast<std::ptrdiff_t>(started), all.end()};
  }

  std::string token;
  std::size_t started = 0;
};

TEST_F(RestoreTest, NoCredentialFileLeavesNobodySignedIn) {
  ASSERT_TRUE(note(account->auth_init()));
  EXPECT_FALSE(login.current_user_id());
  EXPECT_TRUE(sync.events().empty());
}

TEST_F(RestoreTest, AStoredLoginIsHeldAndStartsSync) {
  earlier_run();
  ASSERT_TRUE(note(account->auth_init()));
  EXPECT_EQ(login.current_user_id(), "user-ann");
  EXPECT_EQ(login.current_session_token()->text(), token);
  EXPECT_EQ(new_events(),
            std::vector<std::string>{"start user-ann " + auth::device_fingerprint(identity)});
  EXPECT_EQ(sync.started_token()->text(), token);

  // The page calls it again when it reloads: sync is started again.
  ASSERT_TRUE(note(account->auth_init()));
  EXPECT_EQ(new_events().size(), 2u);
}

TEST_F(RestoreTest, AFileThatDoesNotOpenFailsAndStays) {
  earlier_run();
  const auto stored = read("auth.dat");
  // The credential file is tied to the device identity, so a changed machine makes decryption
  // fail.
  identity.change("another-machine", "desk-1");
  auto foreign = note(account->auth_init());
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(foreign.error().text().starts_with("Decryption error: ")) << foreign.error().text();
  EXPECT_EQ(read("auth.dat"), stored);

  write("auth.dat", "not base64!");
  auto corrupt = note(account->auth_init());
  ASSERT_FALSE(corrupt);
  EXPECT_TRUE(corrupt.error().text().starts_with("Base64 decode error: "));
  EXPECT_EQ(read("auth.dat"), "not base64!");
  EXPECT_FALSE(login.current_user_id());
  EXPECT_TRUE(new_events().empty());
}

TEST_F(RestoreTest, NoFileKeepsALoginOfThisRun) {
  sign_in_ann();
  // Now only memory holds the login, and auth_init must not take the missing file as a sign-out.
  std::filesystem::remove(file("auth.dat"));
  const auto before = sync.events().size();
  ASSERT_TRUE(note(account->auth_init()));
  EXPECT_EQ(login.current_user_id(), "user-ann");
  EXPECT_EQ(sync.events().size(), before + 1);
}

TEST_F(RestoreTest, ASyncThatCannotStartIsLoggedAndTheLoginStays) {
  earlier_run();
  sync.start_error = "Failed to create HTTP client: no";
  ASSERT_TRUE(note(account->auth_init()));
  EXPECT_TRUE(
      logged("[Auth] Failed to initialize sync on startup: Failed to create HTTP client: no"));
  EXPECT_EQ(login.current_user_id(), "user-ann");
}

}  // namespace
}  // namespace quillet::account
