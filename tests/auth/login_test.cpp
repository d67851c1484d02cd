/*
 * Drives auth_login against a fake cloud and checks what a login can touch: the request, the
 * credential file, the login in memory, the last user id, the local data and sync. A refusal by
 * the service arrives as a result with success false, while a transport, parse or storage failure
 * arrives as an error. Tests place files or faults first, sign in, then read the state back
 * through the fixture. Starting sync happens inside the login, but its first run is queued on the
 * executor and shows only once that is drained.
 */
#include <gtest/gtest.h>

#include "auth/last_user_id.h"
#include "auth/support/account_fixture.h"
#include "core/rfc3339.h"
#include "storage/vault_lifecycle.h"
#include "support/recording_proxy.h"

namespace quillet::account {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeCloud;

class LoginTest : public testing_support::AccountTest {};

TEST_F(LoginTest, AnAcceptedLoginIsSavedHeldAndStartsSync) {
  auto result = sign_in(kAnnEmail, kAnnPassword);
  ASSERT_TRUE(result) << result.error().text();
  // The fourth field is the notice, which stays empty because no earlier account's data had to be
  // set aside.
  EXPECT_EQ(*result, (LoginResult{true, "Login successful", kAnnEmail, std::nullopt}));

  const std::string fingerprint = auth::device_fingerprint(identity);
  const auto calls = cloud.calls_of("auth-login");
  ASSERT_EQ(calls.size(), 1u);
  // Comparing the whole body fixes the key order and also shows that no force key is sent when the
  // caller gives none.
  EXPECT_EQ(calls[0].body, std::string(R"({"email":"ann@example.com","password":")") +
                               kAnnPassword + R"(","device_fingerprint":")" + fingerprint +
                               R"(","device_name":"desk-1"})");

  const auto sessions = cloud.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  auto stored = stored_login();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->user_id, "user-ann");
  EXPECT_EQ(stored->email, kAnnEmail);
  EXPECT_EQ(stored->session_token.text(), sessions[0].token);
  EXPECT_EQ(stored->device_fingerprint, fingerprint);
  // The time comes from the fixture's clock, so the exact milliseconds can be expected.
  EXPECT_EQ(stored->last_verified, "2026-03-14T09:00:00.250+00:00");
  EXPECT_EQ(login.current_user_id(), "user-ann");
  EXPECT_EQ(login.current_session_token()->text(), sessions[0].token);
  EXPECT_EQ(read("last_user_id.txt"), "user-ann");

  // Only the start is recorded here; the run waits as the single queued task until run_all
  // executes it.
  EXPECT_EQ(sync.events(), std::vector<std::string>{"start user-ann " + fingerprint});
  EXPECT_EQ(sync.started_token()->text(), sessions[0].token);
  EXPECT_EQ(executor.run_all(), 1u);
  EXPECT_EQ(sync.events().back(), "run");
}

TEST_F(LoginTest, ForceIsSentAsGivenAndEndsTheOldestDevice) {
  // The laptop's session takes the only slot, so a login from this device is over the limit unless
  // it is forced.
  cloud.set_device_limit(1);
  cloud.open_session("user-ann", "other-device-fingerprint", "laptop");
  // An absent force and an explicit false are both refused, but they differ on the wire: the first
  // leaves the key out, the second sends it as false.
  for (const std::optional<bool> force : {std::optional<bool>(), std::optional<bool>(false)}) {
    auto refused = sign_in(kAnnEmail, kAnnPassword, force);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->success);
    EXPECT_TRUE(refused->message.starts_with("Device limit reached"));
  }
  EXPECT_EQ(cloud.calls_of("auth-login")[0].body.find("force"), std::string::npos);
  EXPECT_TRUE(cloud.calls_of("auth-login")[1].body.ends_with(R"(,"force":false})"));

  auto forced = sign_in(kAnnEmail, kAnnPassword, true);
  ASSERT_TRUE(forced);
  EXPECT_TRUE(forced->success);
  EXPECT_TRUE(cloud.calls_of("auth-login")[2].body.ends_with(R"(,"force":true})"));
  // Still one session after the forced login, now with this device's fingerprint, so the laptop's
  // was ended to make room.
  ASSERT_EQ(cloud.sessions().size(), 1u);
  EXPECT_EQ(cloud.sessions()[0].device_fingerprint, auth::device_fingerprint(identity));
}

TEST_F(LoginTest, WithoutAServiceAddressNothingIsSentAndTheAnswerSaysWhy) {
  account::CloudSettings none = settings();
  none.base_url.clear();
  // The settings are handed over when the account object is built, so a changed address needs a
  // new one.
  rebuild(none);
  auto result = sign_in(kAnnEmail, kAnnPassword);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), account::kNoCloudService);
  EXPECT_TRUE(cloud.calls_of("auth-login").empty());
  EXPECT_FALSE(exists("auth.dat"));
}

TEST_F(LoginTest, ARefusedLoginChangesNothing) {
  // With another account's id stored, an accepted login would wipe snippets.json. Both files
  // surviving shows that the wipe waits for the service to accept.
  write("last_user_id.txt", "user-bob");
  write("snippets.json", "{}");
  auto result = sign_in(kAnnEmail, "wrong password");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (LoginResult{false, "Invalid email or password", std::nullopt, std::nullopt}));
  EXPECT_FALSE(exists("auth.dat"));
  EXPECT_EQ(read("last_user_id.txt"), "user-bob");
  EXPECT_EQ(read("snippets.json"), "{}");
  EXPECT_FALSE(login.current_user_id());
  EXPECT_TRUE(sync.events().empty());
}

TEST_F(LoginTest, FailedRepliesGiveTheirTextsAndChangeNothing) {
  write("last_user_id.txt", "user-bob");
  write("snippets.json", "{}");
  // A case holds the fault, the expected text and an optional flag for comparing only the start,
  // used where the rest comes from a library. The 599 case is compared in full: its body is not
  // valid UTF-8 and is shown as nothing after the colon. An empty user_id is treated like a
  // missing one.
  const testing_support::FaultCase cases[] = {
      {FakeCloud::Fault::reply(401, R"({"error":"who"})"),
       R"(Server error (401 Unauthorized): {"error":"who"})"},
      {FakeCloud::Fault::reply(500, "boom"), "Server error (500 Internal Server Error): boom"},
      {FakeCloud::Fault::reply(599, "\xff"), "Server error (599 <unknown status code>): "},
      {FakeCloud::Fault::reply(200, "not json"), "Failed to parse response: ", true},
      {FakeCloud::Fault::reply(200, R"({"success":true})"),
       "Failed to parse response: missing field `message`"},
      {FakeCloud::Fault::reply(200, R"({"success":"yes","message":"m"})"),
       // The reply's own text is not quoted: a reply may carry a session token.
       "Failed to parse response: invalid type: string, expected a boolean"},
      // An accepted login must name its account and session.
      {FakeCloud::Fault::reply(200, R"({"success":true,"message":"ok","session_token":"t"})"),
       "Failed to parse response: missing field `user_id`"},
      {FakeCloud::Fault::reply(
           200, R"({"success":true,"message":"ok","user_id":"","session_token":"t"})"),
       "Failed to parse response: missing field `user_id`"},
      {FakeCloud::Fault::reply(200, R"({"success":true,"message":"ok","user_id":"user-ann"})"),
       "Failed to parse response: missing field `session_token`"},
      {FakeCloud::Fault::dropped(), "Failed to parse response: ", true},
      {FakeCloud::Fault::delayed(2s), "Network error: ", true},
  };
  for (const auto& c : cases) {
    // Rebuilds the account with a time limit that suits the fault, so the reply delayed by 2 s
    // meets a limit of 300 ms and becomes a network error.
    inject_case("auth-login", c);
    auto result = sign_in(kAnnEmail, kAnnPassword);
    ASSERT_FALSE(result) << c.text;
    expect_text(result.error().text(), c);
  }
  // Checked once after the loop, because a single case that saved anything would leave its trace
  // here.
  EXPECT_FALSE(exists("auth.dat"));
  EXPECT_EQ(read("last_user_id.txt"), "user-bob");
  EXPECT_EQ(read("snippets.json"), "{}");
  EXPECT_FALSE(login.current_user_id());
  EXPECT_TRUE(sync.events().empty());
}

TEST_F(LoginTest, AReplyThatEchoesThePasswordQuotesNoneOfItEscapedOrNot) {
  // A password with characters the request body escapes: an echo of the body
  // carries it escaped, a decoded message as typed.
  const char* password = "say \"hi\" \\ back\tnow";
  // The first case surfaces as an error and the second as a refused result, so both ways text
  // reaches the user are covered.
  const struct {
    FakeCloud::Fault fault;
    const char* shown;
  } cases[] = {
      {FakeCloud::Fault::reply(400, R"({"got":{"password":"say \"hi\" \\ back\tnow"}})"),
       R"(Server error (400 Bad Request): {"got":{"password":"[password]"}})"},
      {FakeCloud::Fault::reply(
           200, R"({"success":false,"message":"No account for say \"hi\" \\ back\tnow"})"),
       "No account for [password]"},
  };
  for (const auto& c : cases) {
    FakeCloud::Fault fault = c.fault;
    cloud.inject(FakeCloud::Target::function("auth-login"), fault.only(1));
    auto result = sign_in(kAnnEmail, password);
    // Takes the text from whichever side the login answered on, since the password must be masked
    // in both.
    const std::string shown = result ? result->message : result.error().text();
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(LoginTest, ARefusedConnectionIsANetworkError) {
  auto nowhere = settings();
  // Port 1 on the loopback address is expected to have no listener, so the connection is refused
  // at once instead of timing out.
  nowhere.base_url = "http://127.0.0.1:1";
  rebuild(nowhere);
  auto result = sign_in(kAnnEmail, kAnnPassword);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text().starts_with("Network error: ")) << result.error().text();
}

TEST_F(LoginTest, ExtraKeysOfTheReplyAreSkipped) {
  cloud.inject(FakeCloud::Target::function("auth-login"),
               FakeCloud::Fault::reply(200, R"({"success":false,"message":"Later","retry":3})"));
  auto result = sign_in(kAnnEmail, kAnnPassword);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (LoginResult{false, "Later", std::nullopt, std::nullopt}));
}

TEST_F(LoginTest, TheSameAccountKeepsTheLocalData) {
  write("last_user_id.txt", "user-ann");
  write("tombstones.json", R"({"tombstones":[]})");
  sign_in_ann();
  EXPECT_TRUE(exists("tombstones.json"));
  EXPECT_FALSE(logged("[Data] Local data cleared successfully"));

  // Logout leaves last_user_id.txt in place, which is how the second login still recognises the
  // same account and keeps the data.
  ASSERT_TRUE(account->auth_logout());
  sign_in_ann();
  EXPECT_TRUE(exists("tombstones.json"));
  EXPECT_EQ(read("last_user_id.txt"), "user-ann");
}

TEST_F(LoginTest, TheFirstLoginOnADeviceKeepsTheLocalData) {
  // No last_user_id.txt is written, so there is no previous account to compare with and the
  // existing data is kept.
  write("tombstones.json", R"({"tombstones":[]})");
  sign_in_ann();
  EXPECT_TRUE(exists("tombstones.json"));
  EXPECT_EQ(read("last_user_id.txt"), "user-ann");
}

TEST_F(LoginTest, AnotherAccountKeepsWhatWasNotSyncedAndWipesTheRestInOrder) {
  storage::Snippet snippet;
  snippet.id = "0b7d5c1e-8f8a-4f7e-9d55-3f2a4d7c9e10";
  snippet.name = "Signature";
  snippet.abbreviation = "sig";
  snippet.content = "Ann";
  snippet.created_at = snippet.updated_at = "2026-01-01T00:00:00+00:00";
  {
    // Saved through the storage object so that the snippet is both in memory and on disk; the wipe
    // has to clear both. The inner block releases the write lock before the login needs the
    // storage.
    auto guard = storage.write_lock_snippets();
    ASSERT_TRUE(guard);
    guard->list().push_back(snippet);
    ASSERT_TRUE(storage.save_snippets(*guard));
  }
  for (const char* name :
       {"genius_snippets.json", "power_snippets.json", "templates.json",
        "unprotected_passwords.json", "vault.json", "vault_config.json", "tombstones.json",
        "sync_cache.json", "pending_changes.json", "profiles.json", "proxy.json",
        "profiles/p1/snippets.json", "sync_backups/20260101_000000/snippets.json",
        "snippets.json.unreadable-20260101T000000.0000000Z",
        "profiles.migrated-20260101T000000.0000000Z/p1/vault.json", "notes.txt"}) {
    write(name, "previous account");
  }
  write("last_user_id.txt", "user-ann");
  // The templates had changed since the last sync of the previous account.
  sync.unsynced = {sync::FileType::Templates};
  // The folder name is built from the fixture's clock, so the test can work out the same name as
  // the login.
  const std::filesystem::path kept =
      data_dir / ("previous-account-" + core::utc_compact_timestamp(clock.utc_now()));

  auto result = sign_in(kBobEmail, kBobPassword);
  ASSERT_TRUE(result && result->success);
  ASSERT_TRUE(result->notice);
  // The user must be told where the data went, so the notice has to contain the full path.
  EXPECT_NE(result->notice->find(kept.string()), std::string::npos) << *result->notice;

  // Keeps only the wipe's lines and the account change, so unrelated log output cannot upset the
  // exact order compared below.
  std::vector<std::string> lines;
  for (const auto& line : err_lines()) {
    if (line.starts_with("[Data] ") || line.starts_with("[Auth] User")) lines.push_back(line);
  }
  // The account change comes first, then the unsynced data is kept, and only then does deletion
  // start. The reverse order would lose that data. templates.json has no deleted line because it
  // was marked unsynced and moved to the kept folder.
  const std::vector<std::string> expected{
      "[Auth] User changed from user-ann to user-bob. Clearing local data...",
      "[Data] Clearing all local data from " + data_dir.string(),
      "[Data] Kept what the previous account's cloud does not hold in " + kept.string(),
      "[Data] Deleted snippets.json",
      "[Data] Deleted genius_snippets.json",
      "[Data] Deleted power_snippets.json",
      "[Data] Deleted unprotected_passwords.json",
      "[Data] Deleted vault.json",
      "[Data] Deleted vault_config.json",
      "[Data] Deleted tombstones.json",
      "[Data] Deleted sync_state.json",
      "[Data] Deleted sync_cache.json",
      "[Data] Deleted pending_changes.json",
      "[Data] Deleted profiles.json",
      "[Data] Deleted legacy profiles directory",
      "[Data] Local data cleared successfully",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(exists("profiles"));
  EXPECT_FALSE(exists("sync_backups"));
  EXPECT_FALSE(exists("templates.json"));
  // Besides the unsynced templates, old backups and files set aside as unreadable are moved too,
  // with their relative paths preserved under the kept folder.
  for (const char* name : {"templates.json", "sync_backups/20260101_000000/snippets.json",
                           "snippets.json.unreadable-20260101T000000.0000000Z"}) {
    EXPECT_TRUE(std::filesystem::exists(kept / name)) << name;
  }
  // Folders from an earlier profile migration, the proxy settings and files the wipe does not know
  // stay where they are.
  EXPECT_TRUE(exists("profiles.migrated-20260101T000000.0000000Z/p1/vault.json"));
  EXPECT_EQ(read("proxy.json"), "previous account");
  EXPECT_EQ(read("notes.txt"), "previous account");
  EXPECT_EQ(read("last_user_id.txt"), "user-bob");
  // Checks the list in memory: if it outlived the wipe, a later save could write the old account's
  // snippets into the new account's data.
  auto snippets = storage.snapshot_snippets();
  ASSERT_TRUE(snippets);
  EXPECT_TRUE(snippets->empty());
  EXPECT_EQ(login.current_user_id(), "user-bob");
}

TEST_F(LoginTest, AnIdWithALineBreakIsAnotherAccount) {
  // The stored id is compared exactly as read, without trimming, so the trailing line break makes
  // it a different account and triggers the wipe.
  write("last_user_id.txt", "user-ann\n");
  write("tombstones.json", "{}");
  sign_in_ann();
  EXPECT_FALSE(exists("tombstones.json"));
  EXPECT_EQ(read("last_user_id.txt"), "user-ann");
}

TEST_F(LoginTest, AnOpenVaultOfThePreviousAccountIsLockedByTheWipe) {
  ASSERT_TRUE(storage::vault_create(vault, crypto::SecretBytes::from_text("vault password")));
  // The vault has to be open first, otherwise the check after the login would hold even if the
  // wipe never locked it.
  ASSERT_TRUE(storage::vault_unlock(vault, crypto::SecretBytes::from_text("vault password")));
  ASSERT_TRUE(vault.is_vault_unlocked());
  write("last_user_id.txt", "user-bob");
  sign_in_ann();
  EXPECT_FALSE(vault.is_vault_unlocked());
  EXPECT_FALSE(exists("vault.json"));
}

TEST_F(LoginTest, ACredentialFileThatCannotBeWrittenFailsTheLoginAfterTheWipe) {
  write("last_user_id.txt", "user-bob");
  write("tombstones.json", "{}");
  // A non-empty folder in the place of auth.dat makes writing the credential file fail.
  std::filesystem::create_directories(file("auth.dat") / "in-the-way");
  auto result = sign_in(kAnnEmail, kAnnPassword);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text().starts_with("Failed to write auth file: "));
  EXPECT_FALSE(exists("tombstones.json"));
  // The new id is on disk although the login failed, because the wipe and the id come before the
  // credentials. A retry as the same account therefore does not wipe again.
  EXPECT_EQ(read("last_user_id.txt"), "user-ann");
  EXPECT_FALSE(login.current_user_id());
  // The previous account's sync was ended before the wipe; none started.
  EXPECT_EQ(sync.events(), std::vector<std::string>{"stop"});
}

TEST_F(LoginTest, ASyncThatCannotStartLeavesTheLoginWithoutBackgroundSync) {
  sync.start_error = "Invalid proxy URL: bad";
  auto result = sign_in(kAnnEmail, kAnnPassword);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success);
  EXPECT_TRUE(logged("[Auth] Failed to initialize sync: Invalid proxy URL: bad"));
  // The first run is queued only after sync has started, so nothing may be waiting here.
  EXPECT_EQ(executor.pending(), 0u);
  EXPECT_EQ(login.current_user_id(), "user-ann");
}

TEST_F(LoginTest, ASessionRefusedWhileSyncStartsIsAFailedLogin) {
  sync.start_error = std::string(kSessionInvalidLoggedOut);
  // The hook runs inside start_sync, when the login is already saved and held. It removes that
  // login the way a refused session would, and start_error then reports the matching text.
  sync.on_start = [this] {
    ASSERT_TRUE(
        auth::clear_auth_if_session(login, account->credentials(), *login.current_session_token()));
  };
  auto result = sign_in(kAnnEmail, kAnnPassword);
  ASSERT_TRUE(result);
  // Unlike other start errors, which are logged while the login stands, this one means the session
  // is gone, so the caller must see a failed login.
  EXPECT_EQ(*result,
            (LoginResult{false, "Session invalid - logged out", std::nullopt, std::nullopt}));
  EXPECT_EQ(executor.pending(), 0u);
  EXPECT_FALSE(login.current_user_id());
  EXPECT_FALSE(exists("auth.dat"));
}

TEST_F(LoginTest, AFailedInitialSyncIsLogged) {
  // The error arises in the queued run, after auth_login has returned success, so the log is the
  // only place it can show.
  sync.run_error = "Sync not initialized";
  sign_in_ann();
  EXPECT_TRUE(logged("[Auth] Initial sync failed: Sync not initialized"));
}

TEST_F(LoginTest, TheConfiguredProxyCarriesTheLoginAndItsUserInformationIsNotLogged) {
  testing_support::RecordingProxy recording;
  // The account asks for the proxy through a callback, so setting this field takes effect without
  // a rebuild.
  proxy = "http://someone:proxy-secret@" + recording.host_port();
  sign_in_ann();
  // A client talking to a proxy puts the full URL in its request line, which shows that the login
  // really took this route.
  EXPECT_EQ(recording.requests(),
            std::vector<std::string>{"POST " + cloud.base_url() + "/functions/v1/auth-login"});
  EXPECT_TRUE(logged("[Auth] Using proxy: http://" + recording.host_port()));
  for (const auto& line : err_lines()) {
    EXPECT_EQ(line.find("proxy-secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("someone"), std::string::npos) << line;
  }
}

TEST_F(LoginTest, WithoutAProxyEnvironmentProxiesAreBypassed) {
  testing_support::RecordingProxy recording;
  const char* old = std::getenv("http_proxy");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::string saved = old ? old : "";
  ::setenv("http_proxy", recording.url().c_str(), 1);
  sign_in_ann();
  // Puts the variable back as it was, including unset, since the environment is shared with later
  // tests in the same process.
  if (old) {
    ::setenv("http_proxy", saved.c_str(), 1);
  } else {
    ::unsetenv("http_proxy");
  }
  // Both checks are needed: the proxy saw nothing, and the cloud got the login directly.
  EXPECT_TRUE(recording.requests().empty());
  EXPECT_EQ(cloud.calls_of("auth-login").size(), 1u);
}

TEST_F(LoginTest, AnInvalidProxySendsNothing) {
  proxy = "gopher://proxy.example";
  auto result = sign_in(kAnnEmail, kAnnPassword);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "Invalid proxy URL: unsupported proxy scheme `gopher`");
  EXPECT_TRUE(cloud.calls().empty());
}

TEST_F(LoginTest, TheReplyToThePagesHasItsJsonForm) {
  auto json =
      core::to_compact(core::write_record(LoginResult{false, "No", std::nullopt, std::nullopt}));
  // An absent email is written as null, but an absent notice leaves its key out entirely.
  EXPECT_EQ(*json, R"({"success":false,"message":"No","userEmail":null})");
  json = core::to_compact(core::write_record(LoginResult{true, "Yes", "a@b.c", std::nullopt}));
  EXPECT_EQ(*json, R"({"success":true,"message":"Yes","userEmail":"a@b.c"})");
}

}  // namespace
}  // namespace quillet::account
