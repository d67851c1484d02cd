// The vault commands through the dispatcher: the status with its countdown
// and auto-lock on a virtual clock, create, unlock, lock and reset, and the
// entry commands (locked vault, unique abbreviations, the password mask,
// entries that survive a lock and an unlock).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"

namespace quillet::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::CommandFixture;

// Time passes only when a test advances f.files.clock, so the timeouts are exact and need no
// waiting.
class VaultCommandTest : public ::testing::Test {
 protected:
  VaultCommandTest() { add_all_commands(f.dispatcher); }

  // Success is not checked, so an error comes back as a JSON string and shows up in the caller's
  // comparison.
  json call(std::string_view command, std::string_view payload = "{}") {
    auto reply = f.invoke(command, payload);
    return json::parse(reply->json());
  }
  std::string error(std::string_view command, std::string_view payload = "{}") {
    auto reply = f.invoke(command, payload);
    EXPECT_FALSE(reply->ok()) << reply->json();
    return json::parse(reply->json()).get<std::string>();
  }
  json status() { return call("vault_get_status"); }
  // A failed ASSERT leaves only this helper, not the test that called it. Unlocking answers with
  // the list of entries, which is empty for a new vault.
  void create_and_unlock() {
    ASSERT_EQ(call("vault_create", R"({"password":"master"})"), json(nullptr));
    ASSERT_EQ(call("vault_unlock", R"({"password":"master"})"), json::array());
  }
  // Leaves the website out, so tests can see how an absent field is answered. Abbreviations must
  // differ within one test, or the reply is an error text.
  json add(std::string_view abbreviation, std::string_view password = "pw") {
    return call("vault_create_entry", json{{"entry",
                                            {{"name", "Mail"},
                                             {"abbreviation", abbreviation},
                                             {"password", password},
                                             {"username", "me"},
                                             {"tags", {"work"}}}}}
                                          .dump());
  }

  CommandFixture f;
};

// The whole object is compared, so a missing or additional key fails too. A locked vault reports
// zero entries and zero seconds, whatever it holds.
json status_of(bool exists, bool unlocked, std::uint64_t count, std::uint64_t left) {
  return json{{"exists", exists},
              {"unlocked", unlocked},
              {"entry_count", count},
              {"lock_timeout_secs", left}};
}

TEST_F(VaultCommandTest, LifecycleFromAbsentToUnlockedAndBack) {
  EXPECT_EQ(status(), status_of(false, false, 0, 0));
  // Without a vault the unlock fails on reading its config, not on the password. The rest of the
  // message is left open.
  EXPECT_EQ(error("vault_unlock", R"({"password":"master"})").rfind("Read config error: ", 0), 0u);

  EXPECT_EQ(call("vault_create", R"({"password":"master"})"), json(nullptr));
  EXPECT_EQ(status(), status_of(true, false, 0, 0));
  // The refused call must not replace the master password; the unlock with "master" below depends
  // on that.
  EXPECT_EQ(error("vault_create", R"({"password":"other"})"), "Vault already exists");

  EXPECT_EQ(error("vault_unlock", R"({"password":"wrong"})"), "Invalid password");
  EXPECT_EQ(call("vault_unlock", R"({"password":"master"})"), json::array());
  EXPECT_EQ(status(), status_of(true, true, 0, 300));
  // A wrong password is refused even while the vault is open, but it does not lock it.
  EXPECT_EQ(error("vault_unlock", R"({"password":"wrong"})"), "Invalid password");
  EXPECT_TRUE(status()["unlocked"]);

  EXPECT_EQ(call("vault_lock"), json(nullptr));
  EXPECT_EQ(status(), status_of(true, false, 0, 0));
  // Locking a locked vault succeeds, and so does resetting an absent one below, so callers need
  // not ask for the status first.
  EXPECT_EQ(call("vault_lock"), json(nullptr));

  EXPECT_EQ(call("vault_reset"), json(nullptr));
  EXPECT_EQ(status(), status_of(false, false, 0, 0));
  EXPECT_FALSE(std::filesystem::exists(f.files.file("vault.json")));
  EXPECT_EQ(call("vault_reset"), json(nullptr));
}

TEST_F(VaultCommandTest, ResetLocksAnUnlockedVaultAndRemovesBothFiles) {
  create_and_unlock();
  add("gm");
  EXPECT_EQ(call("vault_reset"), json(nullptr));
  EXPECT_EQ(status(), status_of(false, false, 0, 0));
  EXPECT_FALSE(std::filesystem::exists(f.files.file("vault_config.json")));
  EXPECT_FALSE(std::filesystem::exists(f.files.file("vault.json")));
  // After a reset the entries are gone from memory too, and the error is the same as for a locked
  // vault.
  EXPECT_EQ(error("vault_get_all_entries"), "Vault is locked");
}

TEST_F(VaultCommandTest, StatusCountsDownWithoutRefreshingAndAutoLocksAt300Seconds) {
  create_and_unlock();
  add("gm");
  // 294.7 seconds are left and the status rounds down to 294. At 6 seconds exactly 294 are left,
  // hence the same number again; at 7 it is 293. Asking for the status does not restart the
  // period.
  f.files.clock.advance(5300ms);
  EXPECT_EQ(status(), status_of(true, true, 1, 294));
  f.files.clock.advance(700ms);
  EXPECT_EQ(status()["lock_timeout_secs"], 294);
  f.files.clock.advance(1s);
  EXPECT_EQ(status()["lock_timeout_secs"], 293);
  // Now 300 seconds less one nanosecond have passed. The countdown shows 0 while the vault is
  // still open, so a caller must go by "unlocked", not by the number.
  f.files.clock.advance(293s - 1ns);
  EXPECT_EQ(status(), status_of(true, true, 1, 0));
  // The lock falls at exactly 300 seconds, not after them.
  f.files.clock.advance(1ns);
  EXPECT_EQ(status(), status_of(true, false, 0, 0));
  EXPECT_EQ(error("vault_get_all_entries"), "Vault is locked");
}

TEST_F(VaultCommandTest, EveryEntryCommandRestartsTheAutoLockPeriod) {
  create_and_unlock();
  f.files.clock.advance(200s);
  EXPECT_EQ(status()["lock_timeout_secs"], 100);
  EXPECT_EQ(call("vault_get_all_entries"), json::array());
  EXPECT_EQ(status()["lock_timeout_secs"], 300);
  // 598 seconds pass after the listing, nearly two periods. The vault is open at the end only
  // because the add in the middle restarted the count.
  f.files.clock.advance(299s);
  add("gm");
  f.files.clock.advance(299s);
  EXPECT_TRUE(status()["unlocked"]);
}

// Work in an entry's editor counts as vault activity; it never opens a vault
// that is locked, or one whose period has run out.
TEST_F(VaultCommandTest, NotedActivityRestartsThePeriodOfAnOpenVaultOnly) {
  // Without a vault this is no error; the answer is the plain status.
  EXPECT_EQ(call("vault_note_activity"), status_of(false, false, 0, 0));
  create_and_unlock();
  f.files.clock.advance(250s);
  EXPECT_EQ(call("vault_note_activity"), status_of(true, true, 0, 300));
  f.files.clock.advance(299s);
  EXPECT_TRUE(status()["unlocked"]);
  // Together with the 299 seconds before, the period ends exactly now. The expiry has to be
  // checked before the restart, or the late note would keep the vault open.
  f.files.clock.advance(1s);
  EXPECT_EQ(call("vault_note_activity"), status_of(true, false, 0, 0));
  EXPECT_EQ(status(), status_of(true, false, 0, 0));
  EXPECT_EQ(error("vault_get_all_entries"), "Vault is locked");
}

TEST_F(VaultCommandTest, EntryCommandsOnALockedVault) {
  ASSERT_EQ(call("vault_create", R"({"password":"master"})"), json(nullptr));
  // The payloads are well formed and the id "x" does not exist, so the lock must be reported ahead
  // of "Entry not found".
  for (auto [command, payload] :
       std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"vault_get_all_entries", "{}"},
           {"vault_create_entry",
            R"({"entry":{"name":"n","abbreviation":"a","password":"p","tags":[]}})"},
           {"vault_update_entry", R"({"id":"x","update":{}})"},
           {"vault_delete_entry", R"({"id":"x"})"}}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(error(command, payload), "Vault is locked");
  }
}

TEST_F(VaultCommandTest, CreatedEntriesAreMaskedUniqueAndSurviveLockAndUnlock) {
  create_and_unlock();
  // A password of one character and the one of 40 below both show eight asterisks, so the mask
  // does not give away the length.
  const json gm = add("gm", "x");
  EXPECT_EQ(gm["password_preview"], "********");
  EXPECT_FALSE(gm.contains("password"));
  EXPECT_EQ(gm["abbreviation"], "gm");
  EXPECT_EQ(gm["username"], "me");
  EXPECT_EQ(gm["website"], nullptr);
  EXPECT_EQ(gm["useCount"], 0);
  EXPECT_EQ(gm["createdAt"], gm["updatedAt"]);
  // The length of a UUID in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(gm["id"].get<std::string>().size(), 36u);

  EXPECT_EQ(error("vault_create_entry",
                  R"({"entry":{"name":"n","abbreviation":"gm","password":"p","tags":[]}})"),
            "Abbreviation already exists");
  // "GM" is accepted next to "gm", so abbreviations are compared with their case.
  const json upper = add("GM", std::string(40, 'p'));
  EXPECT_EQ(upper["password_preview"], "********");

  EXPECT_EQ(call("vault_lock"), json(nullptr));
  const json listed = call("vault_unlock", R"({"password":"master"})");
  // The entries come back equal to the replies of their creation and in the same order, so ids and
  // times survive as well.
  EXPECT_EQ(listed, json::array({gm, upper}));
  EXPECT_EQ(call("vault_get_all_entries"), listed);
  EXPECT_EQ(status()["entry_count"], 2);
  // Looks for the password with its quotes, because a bare x could turn up in other text of the
  // file.
  EXPECT_EQ(f.files.read("vault.json")->find("\"x\""), std::string::npos);
}

TEST_F(VaultCommandTest, UpdateKeepsAbsentFieldsAndChecksAbbreviations) {
  create_and_unlock();
  const json gm = add("gm", "secret");
  const json other = add("other");
  const std::string id = gm["id"];
  auto update = [&](json fields) { return json{{"id", id}, {"update", std::move(fields)}}.dump(); };

  EXPECT_EQ(error("vault_update_entry", update({{"abbreviation", "other"}})),
            "Abbreviation already exists");
  // Without this step the update would fall on the same virtual time as the creation, and
  // updatedAt could not differ.
  f.files.clock.advance(2s);
  // An entry may keep its own abbreviation; only those of other entries count as taken.
  const json same = call("vault_update_entry", update({{"abbreviation", "gm"}}));
  EXPECT_EQ(same["abbreviation"], "gm");
  EXPECT_NE(same["updatedAt"], gm["updatedAt"]);
  EXPECT_EQ(same["createdAt"], gm["createdAt"]);
  EXPECT_EQ(same["id"], gm["id"]);

  // A null counts as absent, so the username stays "me". An empty string or an empty list is a
  // value and overwrites the old one.
  const json changed = call("vault_update_entry", update({{"username", nullptr},
                                                          {"website", ""},
                                                          {"name", "Post"},
                                                          {"tags", json::array()},
                                                          {"auto_submit", true}}));
  EXPECT_EQ(changed["username"], "me");
  EXPECT_EQ(changed["website"], "");
  EXPECT_EQ(changed["name"], "Post");
  EXPECT_EQ(changed["tags"], json::array());
  EXPECT_EQ(changed["auto_submit"], true);
  EXPECT_EQ(changed["password_preview"], "********");

  EXPECT_EQ(error("vault_update_entry", R"({"id":"none","update":{}})"), "Entry not found");
  // The updated entry keeps its place in the list, and the refused updates left no trace.
  EXPECT_EQ(call("vault_get_all_entries"), json::array({changed, other}));
}

TEST_F(VaultCommandTest, PasswordChangesReachTheSealedFile) {
  create_and_unlock();
  const std::string id = add("gm", "old")["id"];
  // The empty password is a value to store, not an absent field.
  ASSERT_TRUE(
      f.invoke("vault_update_entry", json{{"id", id}, {"update", {{"password", ""}}}}.dump())
          ->ok());
  // A fresh state on the same folder opens what was sealed.
  CommandFixture g;
  add_all_commands(g.dispatcher);
  // Both files are needed and have to be in place before the unlock. The second fixture has never
  // seen the password in memory, so what it finds can only come from them.
  std::filesystem::copy(f.files.file("vault_config.json"), g.files.file("vault_config.json"));
  std::filesystem::copy(f.files.file("vault.json"), g.files.file("vault.json"));
  ASSERT_TRUE(g.invoke("vault_unlock", R"({"password":"master"})")->ok());
  // Replies carry only the mask, so the password itself is read from the vault state.
  const auto entries = g.vault.vault_entries_snapshot();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].password.size(), 0u);
}

TEST_F(VaultCommandTest, DeleteRemovesTheEntry) {
  create_and_unlock();
  const json gm = add("gm");
  const json other = add("other");
  EXPECT_EQ(error("vault_delete_entry", R"({"id":"none"})"), "Entry not found");
  EXPECT_EQ(call("vault_delete_entry", json{{"id", gm["id"]}}.dump()), json(nullptr));
  EXPECT_EQ(call("vault_get_all_entries"), json::array({other}));
  // Deleting is not repeatable: a second try on the same id is an error, unlike locking or
  // resetting twice.
  EXPECT_EQ(error("vault_delete_entry", json{{"id", gm["id"]}}.dump()), "Entry not found");
}

TEST_F(VaultCommandTest, ArgumentErrors) {
  EXPECT_EQ(error("vault_create"),
            "invalid args `password` for command `vault_create`: command vault_create missing "
            "required key password");
  create_and_unlock();
  // The payload has the key but its entry lacks fields. The error names the argument `entry`; the
  // detail behind it is not compared.
  EXPECT_EQ(error("vault_create_entry", R"({"entry":{"name":"n"}})")
                .rfind("invalid args `entry` for command `vault_create_entry`: ", 0),
            0u);
}

}  // namespace
}  // namespace quillet::commands
