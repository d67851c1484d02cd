// The vault's records: the two files' root records (VaultConfig for
// vault_config.json, EncryptedVaultData for vault.json), the sealed
// VaultEntry, the VaultEntryDisplay that the pages receive instead (password
// shown as "********"), and the create and update arguments of the entry
// commands. Passwords are held as crypto::SecretBytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret.h"
#include "core/crypto/secret_codec.h"
#include "core/record.h"
#include "core/record_codec_instance.h"

namespace quillet::storage {

// A fixed text, so neither the length of a password nor its being empty shows through.
inline constexpr std::string_view kPasswordPreview = "********";
inline constexpr std::uint32_t kVaultConfigVersion = 1;

// The salt here is what lets an unlock derive the same key again. If it is lost or changed,
// vault.json cannot be opened even with the right password.
struct VaultConfig {
  std::string password_hash;  // PHC string of the master password
  std::string salt;           // base64 of the key-derivation salt
  std::string created_at;
  std::uint32_t version = kVaultConfigVersion;

  static auto describe() {
    using namespace core::fields;
    // These keys are the file's format. A member can be renamed freely, but a renamed key no
    // longer matches the files already written.
    return record<VaultConfig>("VaultConfig", field("password_hash", &VaultConfig::password_hash),
                               field("salt", &VaultConfig::salt),
                               field("createdAt", &VaultConfig::created_at),
                               field("version", &VaultConfig::version));
  }
  friend bool operator==(const VaultConfig&, const VaultConfig&) = default;
};

// The whole entry list is sealed as one piece, so changing one entry means writing a new record,
// and one altered byte makes the opening of all entries fail.
struct EncryptedVaultData {
  // Must be different for each sealing under the same key, since AES-GCM loses its protection when
  // a nonce repeats. In base64 the 12 bytes take 16 characters.
  std::string nonce;       // base64, 12 bytes
  // The tag makes this longer than the plain text: 2 bytes of text become 18 sealed bytes, which
  // are 24 characters of base64.
  std::string ciphertext;  // base64, with the 16-byte tag at the end
  std::string salt;        // base64; written for information, never used to open

  static auto describe() {
    using namespace core::fields;
    return record<EncryptedVaultData>("EncryptedVaultData",
                                      field("nonce", &EncryptedVaultData::nonce),
                                      field("ciphertext", &EncryptedVaultData::ciphertext),
                                      field("salt", &EncryptedVaultData::salt));
  }
  friend bool operator==(const EncryptedVaultData&, const EncryptedVaultData&) = default;
};

// Its fields include the real password, so an encoded entry has to be sealed before it goes to
// disk; mask_vault_entry makes the form meant for display.
struct VaultEntry {
  std::string id;
  std::string name;
  // VaultState indexes its entries by views into this string, so changing it in place there would
  // break the index; entries are replaced as a whole instead. With duplicates the first in stored
  // order is found, and an empty abbreviation is never matched.
  std::string abbreviation;
  std::optional<std::string> username;
  crypto::SecretBytes password;
  std::optional<std::string> website;
  std::vector<std::string> tags;
  std::string created_at;
  std::string updated_at;
  std::uint32_t use_count = 0;
  bool auto_insert_username = false;
  bool auto_submit = false;

  static auto describe() {
    using namespace core::fields;
    using core::WriteAbsent;
    // The keys mix two spellings, createdAt beside auto_insert_username, and have to stay as they
    // are to match stored entries. An absent username or website is written as an explicit null,
    // and the two flags read as false when their key is missing.
    return record<VaultEntry>(
        "VaultEntry", field("id", &VaultEntry::id), field("name", &VaultEntry::name),
        field("abbreviation", &VaultEntry::abbreviation),
        optional("username", &VaultEntry::username, WriteAbsent::null),
        field("password", &VaultEntry::password),
        optional("website", &VaultEntry::website, WriteAbsent::null),
        field("tags", &VaultEntry::tags), field("createdAt", &VaultEntry::created_at),
        field("updatedAt", &VaultEntry::updated_at), field("useCount", &VaultEntry::use_count),
        field("auto_insert_username", &VaultEntry::auto_insert_username, false),
        field("auto_submit", &VaultEntry::auto_submit, false));
  }
  // Compares every member, so two entries that differ only in use_count or updated_at are not
  // equal.
  friend bool operator==(const VaultEntry&, const VaultEntry&) = default;
};

// Mirrors VaultEntry member for member, with a plain text in the password's place. Since
// mask_vault_entry fills it by position, a member added here needs its value added there at the
// same place; one left off the end would silently keep its default.
struct VaultEntryDisplay {
  std::string id;
  std::string name;
  std::string abbreviation;
  std::optional<std::string> username;
  std::string password_preview;
  std::optional<std::string> website;
  std::vector<std::string> tags;
  std::string created_at;
  std::string updated_at;
  std::uint32_t use_count = 0;
  bool auto_insert_username = false;
  bool auto_submit = false;

  static auto describe() {
    using namespace core::fields;
    using core::WriteAbsent;
    using D = VaultEntryDisplay;
    // The keys equal those of VaultEntry except that password_preview stands for password, so no
    // key named password reaches the pages.
    return record<D>("VaultEntryDisplay", field("id", &D::id), field("name", &D::name),
                     field("abbreviation", &D::abbreviation),
                     optional("username", &D::username, WriteAbsent::null),
                     field("password_preview", &D::password_preview),
                     optional("website", &D::website, WriteAbsent::null), field("tags", &D::tags),
                     field("createdAt", &D::created_at), field("updatedAt", &D::updated_at),
                     field("useCount", &D::use_count),
                     field("auto_insert_username", &D::auto_insert_username, false),
                     field("auto_submit", &D::auto_submit, false));
  }
  friend bool operator==(const VaultEntryDisplay&, const VaultEntryDisplay&) = default;
};

// The argument `entry` of the command that adds an entry.
struct VaultEntryCreate {
  // There is no id, creation time, update time or use count among these members, so a caller
  // cannot choose them.
  std::string name;
  std::string abbreviation;
  std::optional<std::string> username;
  crypto::SecretBytes password;
  std::optional<std::string> website;
  std::vector<std::string> tags;
  bool auto_insert_username = false;
  bool auto_submit = false;

  static auto describe() {
    using namespace core::fields;
    using C = VaultEntryCreate;
    return record<C>("VaultEntryCreate", field("name", &C::name),
                     field("abbreviation", &C::abbreviation), optional("username", &C::username),
                     field("password", &C::password), optional("website", &C::website),
                     field("tags", &C::tags),
                     field("auto_insert_username", &C::auto_insert_username, false),
                     field("auto_submit", &C::auto_submit, false));
  }
};

// The argument `update` of the command that changes an entry: every key
// optional, null read as absent; an absent key leaves the stored value.
struct VaultEntryUpdate {
  // A single optional cannot tell null from a missing key, so null never clears a stored username
  // or website. An empty text does count as given.
  std::optional<std::string> name;
  std::optional<std::string> abbreviation;
  std::optional<std::string> username;
  std::optional<crypto::SecretBytes> password;
  std::optional<std::string> website;
  // An empty list is a given value, unlike an absent key, which keeps the stored tags.
  std::optional<std::vector<std::string>> tags;
  // Optional here, where VaultEntryCreate defaults to false: with such a default, an update that
  // only changes the name would also switch the flag off.
  std::optional<bool> auto_insert_username;
  std::optional<bool> auto_submit;

  static auto describe() {
    using namespace core::fields;
    using U = VaultEntryUpdate;
    return record<U>("VaultEntryUpdate", optional("name", &U::name),
                     optional("abbreviation", &U::abbreviation), optional("username", &U::username),
                     optional("password", &U::password), optional("website", &U::website),
                     optional("tags", &U::tags),
                     optional("auto_insert_username", &U::auto_insert_username),
                     optional("auto_submit", &U::auto_submit));
  }
};

// The entry as the pages see it: every field but the password, in whose
// place stands kPasswordPreview.
VaultEntryDisplay mask_vault_entry(const VaultEntry& entry);

}  // namespace quillet::storage

// Each line needs its partner in vault_records.cpp, so a new record goes into both lists. They
// stand outside the namespace and therefore use full names.
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::VaultConfig);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::EncryptedVaultData);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::VaultEntry);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::VaultEntryDisplay);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::VaultEntryCreate);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::VaultEntryUpdate);
