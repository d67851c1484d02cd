/*
 * Exercises the life of a password vault on real files: creating it, unlocking, saving, locking
 * and opening it again. The config file holds the password hash and the salt from which the key is
 * derived; the data file holds the entries sealed under that key. Tests drive the shared state
 * object, then read or replace the two files directly to check formats and provoke failures.
 * Creating leaves the vault locked, so a test has to unlock it before it can save entries.
 */
#include "storage/vault_lifecycle.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/crypto/aes_gcm.h"
#include "core/crypto/argon2.h"
#include "core/crypto/base64.h"
#include "core/files.h"
#include "core/json_write.h"
#include "core/log.h"
#include "core/record.h"
#include "storage/support/vault_fixture.h"

namespace quillet::storage {
namespace {

using crypto::SecretBytes;

// The table of unlock failures spells this password out as plain text, so both have to change
// together.
const SecretBytes kPassword = SecretBytes::from_text("correct horse");

// The result depends only on the arguments, so a test can call this again to get an equal entry to
// compare with. For "gm" the id is "id-gm" and the name "Entry gm".
VaultEntry entry(std::string abbreviation, std::string_view password) {
  VaultEntry e;
  e.id = "id-" + abbreviation;
  e.name = "Entry " + abbreviation;
  // The move has to come after the id and name, which are built from the same string.
  e.abbreviation = std::move(abbreviation);
  e.username = "me@example.com";
  e.password = SecretBytes::from_text(password);
  e.tags = {"mail"};
  e.created_at = e.updated_at = "2026-05-28T20:26:40+00:00";
  return e;
}

// The folder must already exist, since opening a stream does not create one. The temporary stream
// closes at the end of the statement, so the bytes are on file before the next read.
void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The helpers read the files anew on each call, so their results follow whatever a test has last
// written there.
class VaultLifecycleTest : public testing::VaultFixture {
 protected:
  std::filesystem::path config_file() const { return data_dir / "vault_config.json"; }
  std::filesystem::path data_file() const { return data_dir / "vault.json"; }

  // Both results are dereferenced unchecked, so the config file must be present and well formed
  // when this is called.
  VaultConfig config() const {
    return *core::parse_record<VaultConfig>(*core::read_file(config_file()));
  }

  // Uses the salt in the config at that moment. Another password with the same salt gives a
  // different key, which is how tests make data that the vault cannot open.
  crypto::SecretKey key_of(const SecretBytes& password) const {
    return *crypto::derive_key(password.bytes(), *crypto::base64_decode(config().salt));
  }

  // vault.json holding the given plaintext sealed under the key.
  std::string sealed_file(std::string_view plaintext, const crypto::SecretKey& key) const {
    // The nonce comes from the sealing step and has to be stored beside the ciphertext. The salt
    // "AAAA" is mere filler: the field must be present, but the key is derived from the config's
    // salt.
    const auto sealed = *crypto::encrypt_aes_gcm(key, crypto::bytes_of(plaintext));
    const EncryptedVaultData data{crypto::base64_encode(sealed.nonce),
                                  crypto::base64_encode(sealed.ciphertext), "AAAA"};
    return *core::to_file_text(core::write_record(data));
  }

  // The list is replaced as a whole, so the existing entries are fetched first and the new one is
  // appended. A failed assertion here leaves only this helper; the calling test runs on.
  void add_and_save(VaultEntry e) {
    auto entries = state->vault_entries_snapshot();
    entries.push_back(std::move(e));
    state->set_vault_entries(std::move(entries));
    ASSERT_TRUE(state->save_vault().ok());
  }
};

TEST_F(VaultLifecycleTest, CreateUnlockAddSaveLockUnlock) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  // Creating writes the files but neither opens the vault nor counts as a recorded change.
  EXPECT_TRUE(state->vault_exists());
  EXPECT_FALSE(state->is_vault_unlocked());
  EXPECT_EQ(vault_changes, 0);

  const auto opened = vault_unlock(*state, kPassword);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_TRUE(opened->empty());
  EXPECT_TRUE(state->is_vault_unlocked());

  add_and_save(entry("gm", "hunter2"));
  EXPECT_EQ(vault_changes, 1);
  const std::string first_seal = *core::read_file(data_file());
  // The same entries are saved twice under the same key. Each save must draw a new nonce, because
  // AES-GCM loses its protection when a nonce is repeated under one key, and so the ciphertext
  // differs too.
  ASSERT_TRUE(state->save_vault().ok());
  const auto first = *core::parse_record<EncryptedVaultData>(first_seal);
  const auto second = *core::parse_record<EncryptedVaultData>(*core::read_file(data_file()));
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_NE(first.ciphertext, second.ciphertext);
  EXPECT_EQ(first_seal.find("hunter2"), std::string::npos);

  state->lock_vault();
  EXPECT_FALSE(state->is_vault_unlocked());
  const auto reopened = vault_unlock(*state, kPassword);
  ASSERT_TRUE(reopened.ok()) << reopened.error().text();
  ASSERT_EQ(reopened->size(), 1u);
  // Unlocking returns masked entries for display, while the state keeps the full ones with their
  // passwords.
  EXPECT_EQ((*reopened)[0], mask_vault_entry(entry("gm", "hunter2")));
  // The preview has eight asterisks for a password of seven characters, so it does not give away
  // the length.
  EXPECT_EQ((*reopened)[0].password_preview, "********");
  ASSERT_EQ(state->vault_entries_snapshot().size(), 1u);
  EXPECT_EQ(state->vault_entries_snapshot()[0], entry("gm", "hunter2"));
}

TEST_F(VaultLifecycleTest, CreateWritesBothFilesInTheirFormats) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  const auto written = config();
  // rfind with position 0 tests for a prefix. The memory cost is in KiB, so m=65536 means 64 MiB,
  // with three passes and four lanes.
  EXPECT_EQ(written.password_hash.rfind("$argon2id$v=19$m=65536,t=3,p=4$", 0), 0u);
  EXPECT_TRUE(crypto::verify_password_phc(written.password_hash, kPassword.bytes()));
  // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups, hence
  // 44.
  EXPECT_EQ(written.salt.size(), 44u);
  EXPECT_EQ(crypto::base64_decode(written.salt)->size(), 32u);
  EXPECT_EQ(written.created_at, core::to_rfc3339(clock.utc_now()));
  EXPECT_EQ(written.version, 1u);
  // Writing the parsed config again must give the same bytes, which shows that the file has the
  // standard layout and no extra fields.
  EXPECT_EQ(*core::read_file(config_file()), *core::to_file_text(core::write_record(written)));

  // vault.json: an empty list under the key of the config's salt; its own
  // salt is a fresh one.
  const auto data = *core::parse_record<EncryptedVaultData>(*core::read_file(data_file()));
  const auto opened = crypto::decrypt_aes_gcm(key_of(kPassword), *crypto::base64_decode(data.nonce),
                                              *crypto::base64_decode(data.ciphertext));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_EQ(opened->text(), "[]");
  EXPECT_NE(data.salt, written.salt);
}

TEST_F(VaultLifecycleTest, CreateRefusesAnExistingVault) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  const std::string before = *core::read_file(config_file());
  // A different password is used so that a config overwritten by mistake would differ from the
  // saved bytes.
  const auto again = vault_create(*state, SecretBytes::from_text("other"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "Vault already exists");
  EXPECT_EQ(*core::read_file(config_file()), before);
}

TEST_F(VaultLifecycleTest, CreateMovesAnOrphanedDataFileAside) {
  // The fixture's set-up only names the folder, so it is made here. With a data file but no
  // config, no vault counts as existing and creating may go ahead.
  std::filesystem::create_directories(data_dir);
  write_text(data_file(), "entries sealed under a lost config");
  // Has to be in place before the vault is created to catch the line logged while the old file is
  // moved.
  core::LogCapture log;
  ASSERT_TRUE(vault_create(*state, kPassword).ok());

  std::vector<std::filesystem::path> kept;
  for (const auto& item : std::filesystem::directory_iterator(data_dir)) {
    // The test relies only on the start of the new name and accepts any ending, then checks that
    // exactly one such file exists and still holds the old text.
    if (item.path().filename().string().rfind("vault.json.unreadable-", 0) == 0) {
      kept.push_back(item.path());
    }
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(*core::read_file(kept[0]), "entries sealed under a lost config");
  ASSERT_EQ(log.err_lines().size(), 1u);
  EXPECT_EQ(log.err_lines()[0].rfind("[Data] ", 0), 0u);
  // The new vault got a data file of its own, so the old unreadable text no longer stands in the
  // way.
  EXPECT_TRUE(vault_unlock(*state, kPassword).ok());
}

// A vault left open after its config went missing: the new vault starts
// locked, so the old key never seals entries into the new vault's file.
TEST_F(VaultLifecycleTest, CreateLocksAVaultLeftOpen) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  ASSERT_TRUE(vault_unlock(*state, kPassword).ok());
  add_and_save(entry("gm", "hunter2"));
  // Without its config the vault no longer counts as existing, so creating succeeds although the
  // state still holds the old key and entries.
  std::filesystem::remove(config_file());

  const SecretBytes other = SecretBytes::from_text("another password");
  ASSERT_TRUE(vault_create(*state, other).ok());
  EXPECT_FALSE(state->is_vault_unlocked());
  EXPECT_TRUE(state->vault_entries_snapshot().empty());
  // Saving is refused until the new password has unlocked the vault; the list is then empty, with
  // nothing carried over from the old one.
  EXPECT_EQ(state->save_vault().error().text(), "Vault is locked");
  const auto opened = vault_unlock(*state, other);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_TRUE(opened->empty());
}

TEST_F(VaultLifecycleTest, CreateReportsAFolderItCannotMake) {
  // A regular file stands where a parent folder is needed, so making a folder below it fails with
  // ENOTDIR, which is error 20 on Linux.
  const auto blocked = data_dir.parent_path() / "file";
  std::filesystem::create_directories(blocked.parent_path());
  write_text(blocked, "");
  // A separate state is needed because the fixture's own one is bound to a usable folder. Its
  // callbacks are left empty.
  VaultState elsewhere(VaultServices{blocked / "quillet", clock, random, executor, {}, {}});
  const auto created = vault_create(elsewhere, kPassword);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().text(), "Failed to create directory: Not a directory (os error 20)");
}

// Each case starts from a good pair of files and spoils one thing, so the expected text shows
// which step stopped the unlock.
TEST_F(VaultLifecycleTest, UnlockFailuresGiveTheirTexts) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  const std::string good_config = *core::read_file(config_file());
  const std::string good_data = *core::read_file(data_file());
  const auto key = key_of(kPassword);
  const auto good = *core::parse_record<EncryptedVaultData>(good_data);
  // Starts from the config on disk, so the whole table has to be built before the loop below
  // begins to overwrite that file.
  const auto with_config = [&](auto change) {
    auto c = config();
    change(c);
    return *core::to_file_text(core::write_record(c));
  };
  const auto with_data = [&](auto change) {
    auto d = good;
    change(d);
    return *core::to_file_text(core::write_record(d));
  };
  auto ciphertext = *crypto::base64_decode(good.ciphertext);
  // One flipped bit keeps the length valid, so the failure can come only from the authentication
  // tag.
  ciphertext[0] ^= 1;
  const std::string tampered = crypto::base64_encode(ciphertext);
  // The GCM tag takes 16 bytes, so 15 cannot even hold the tag; the nonce is likewise one byte
  // short of the required 12.
  const std::string short_cipher = crypto::base64_encode(std::vector<std::uint8_t>(15, 1));
  const std::string nonce_11 = crypto::base64_encode(std::vector<std::uint8_t>(11, 0));

  struct Case {
    const char* name;
    std::string config;
    std::string data;
    std::string password;
    std::string error;
  };
  // In the salt "AAF=" three characters carry 18 bits for 2 bytes, so the last two bits must be
  // zero. F stands for 5, binary 000101, and its low bits are 01, hence the error at offset 2. The
  // long nonce fails the same way at its B, offset 14.
  const Case cases[] = {
      {"wrong password", good_config, good_data, "Correct horse", "Invalid password"},
      {"hash asks for 2 GiB", with_config([](VaultConfig& c) {
         // 2097152 KiB is 2 GiB, 32 times the usual cost. The password given is the right one, yet
         // the caller sees the same text as for a wrong one.
         c.password_hash.replace(c.password_hash.find("m=65536"), 7, "m=2097152");
       }),
       good_data, "correct horse", "Invalid password"},
      {"hash asks for 17 passes", with_config([](VaultConfig& c) {
         c.password_hash.replace(c.password_hash.find("t=3"), 3, "t=17");
       }),
       good_data, "correct horse", "Invalid password"},
      {"hash not a PHC string", with_config([](VaultConfig& c) { c.password_hash = "x"; }),
       good_data, "correct horse", "Invalid password"},
      {"config not JSON", "{", good_data, "correct horse", "Parse config error: "},
      {"config without salt", R"({"password_hash":"h","createdAt":"c","version":1})", good_data,
       "correct horse", "Parse config error: missing field `salt`"},
      {"non-canonical salt", with_config([](VaultConfig& c) { c.salt = "AAF="; }), good_data,
       "correct horse", "Base64 decode error: non-zero trailing bits at offset 2"},
      {"data not JSON", good_config, "[1,", "correct horse", "Parse data error: "},
      {"data without salt", good_config, R"({"nonce":"","ciphertext":""})", "correct horse",
       "Parse data error: missing field `salt`"},
      {"non-canonical nonce", good_config,
       with_data([](EncryptedVaultData& d) { d.nonce = "AAAAAAAAAAAAAAB="; }), "correct horse",
       "Base64 decode error: non-zero trailing bits at offset 14"},
      {"11-byte nonce", good_config, with_data([&](EncryptedVaultData& d) { d.nonce = nonce_11; }),
       "correct horse", "Decryption error: nonce must be 12 bytes, got 11"},
      {"shorter than the tag", good_config,
       with_data([&](EncryptedVaultData& d) { d.ciphertext = short_cipher; }), "correct horse",
       "Decryption error: ciphertext of 15 bytes is shorter than the 16-byte tag"},
      {"tampered ciphertext", good_config,
       with_data([&](EncryptedVaultData& d) { d.ciphertext = tampered; }), "correct horse",
       "Decryption error: authentication failed"},
      {"sealed under another key", good_config,
       sealed_file("[]", key_of(SecretBytes::from_text("other"))), "correct horse",
       "Decryption error: authentication failed"},
      {"sealed text not a list", good_config, sealed_file("{}", key), "correct horse",
       "Parse entries error: invalid type: map, expected a sequence"},
      // The opened entries' own text never reaches the error.
      {"password where the count belongs", good_config,
       sealed_file(R"([{"id":"1","name":"n","abbreviation":"a","password":"p","tags":[],)"
                   R"("createdAt":"c","updatedAt":"u","useCount":"hunter2 \"x\" 1"}])",
                   key),
       "correct horse", "Parse entries error: invalid type: string, expected u32"},
      {"password as a number", good_config,
       sealed_file(R"([{"id":"1","name":"n","abbreviation":"a","password":271828,"tags":[],)"
                   R"("createdAt":"c","updatedAt":"u","useCount":1}])",
                   key),
       "correct horse", "Parse entries error: invalid type: integer, expected a string"},
      {"control character in a password", good_config,
       sealed_file("[{\"password\":\"hunter2\n\"}]", key), "correct horse",
       "Parse entries error: parse error at line 2, column 0: syntax error while parsing "
       "value - invalid string: control character U+000A (LF) must be escaped to \\u000A or "
       "\\n"},
  };
  for (const auto& c : cases) {
    // Both files are rewritten for each case, so nothing spoiled by the case before is left over.
    write_text(config_file(), c.config);
    write_text(data_file(), c.data);
    const auto opened = vault_unlock(*state, SecretBytes::from_text(c.password));
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error().text().substr(0, c.error.size()), c.error) << c.name;
    // An expected text ending in a space is only a prefix: the JSON parser's own message follows
    // it and is not fixed here. The other texts must match in full.
    if (c.error.back() != ' ') {
      EXPECT_EQ(opened.error().text(), c.error) << c.name;
    }
    // These are the values planted as passwords, or in a wrong field, in the sealed texts above.
    // Parser messages tend to quote their input, so each error is searched for them.
    for (const char* secret : {"hunter2", "271828"}) {
      EXPECT_EQ(opened.error().text().find(secret), std::string::npos) << c.name;
    }
    EXPECT_FALSE(state->is_vault_unlocked()) << c.name;
  }
}

// Nothing has been created yet, so the config is missing and the system's ENOENT, error 2, is
// passed on in the text.
TEST_F(VaultLifecycleTest, UnlockWithoutConfigReportsTheMissingFile) {
  const auto opened = vault_unlock(*state, kPassword);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().text(), "Read config error: No such file or directory (os error 2)");
}

TEST_F(VaultLifecycleTest, AFailedUnlockLeavesAnOpenVaultAsItWas) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  ASSERT_TRUE(vault_unlock(*state, kPassword).ok());
  add_and_save(entry("gm", "hunter2"));

  // This attempt stops at the password check. The next one passes it and fails later, at
  // decryption, so both an early and a late failure are covered.
  EXPECT_EQ(vault_unlock(*state, SecretBytes::from_text("wrong")).error().text(),
            "Invalid password");
  write_text(data_file(), sealed_file("[]", key_of(SecretBytes::from_text("other"))));
  EXPECT_EQ(vault_unlock(*state, kPassword).error().text(),
            "Decryption error: authentication failed");
  EXPECT_TRUE(state->is_vault_unlocked());
  ASSERT_EQ(state->vault_entries_snapshot().size(), 1u);
  // The file now holds a different sealed list, so this entry can come only from the state in
  // memory.
  EXPECT_EQ(state->vault_entries_snapshot()[0].abbreviation, "gm");
}

// Unlike a missing config, a missing data file is no error: the password is still checked against
// the config, and the list starts empty.
TEST_F(VaultLifecycleTest, AMissingDataFileOpensAnEmptyVault) {
  ASSERT_TRUE(vault_create(*state, kPassword).ok());
  std::filesystem::remove(data_file());
  const auto opened = vault_unlock(*state, kPassword);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_TRUE(opened->empty());
  EXPECT_TRUE(state->is_vault_unlocked());
}

// A vault written earlier keeps opening: files of the stored format, under a
// key of the stored derivation parameters.
TEST_F(VaultLifecycleTest, OpensAStoredVault) {
  std::filesystem::create_directories(data_dir);
  // QUILLET_FIXTURES is a macro for the fixture folder and has to be a string type that converts
  // to std::string.
  const std::filesystem::path sample = std::string(QUILLET_FIXTURES) + "/vault/sample";
  for (const char* name : {"vault_config.json", "vault.json"}) {
    // The vault works on copies in the temporary folder, so the stored sample stays as it is.
    std::filesystem::copy_file(sample / name, data_dir / name);
  }
  const auto opened = vault_unlock(*state, SecretBytes::from_text("fixture password"));
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  ASSERT_EQ(opened->size(), 2u);
  // Masked entries write an absent username or website as null and mix snake_case names such as
  // password_preview with camelCase ones such as createdAt. The comparison is exact, so renaming a
  // field or changing the order fails here.
  EXPECT_EQ(core::to_compact(core::write_value(*opened)).value(),
            R"([{"id":"3f2b8c1e-9a4d-4e6f-8b7a-1c2d3e4f5a6b","name":"Mail","abbreviation":"gm",)"
            R"("username":"me@example.com","password_preview":"********","website":null,)"
            R"("tags":["work"],"createdAt":"2026-05-28T20:26:40+00:00",)"
            R"("updatedAt":"2026-05-28T20:26:40.250+00:00","useCount":4,)"
            R"("auto_insert_username":true,"auto_submit":false},)"
            R"({"id":"0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3","name":"Bank","abbreviation":"bk",)"
            R"("username":null,"password_preview":"********","website":"https://bank.example",)"
            R"("tags":[],"createdAt":"2026-05-28T20:26:40+00:00",)"
            R"("updatedAt":"2026-05-28T20:26:40+00:00","useCount":0,)"
            R"("auto_insert_username":false,"auto_submit":true}])");
  const auto entries = state->vault_entries_snapshot();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].password.text(), "hunter2");
  // The two escaped bytes are the UTF-8 form of ä. Together with the quotes they check that
  // non-ASCII and escaped characters survive sealing and parsing unchanged.
  EXPECT_EQ(entries[1].password.text(), "p\xc3\xa4ss \"quoted\"");
}

}  // namespace
}  // namespace quillet::storage
