// Unprotected password records: `UnprotectedPassword` (a login typed in
// place of its abbreviation, kept unsealed in "unprotected_passwords.json" by
// the user's choice, unlike the vault), the root record
// `UnprotectedPasswordData`, and the payloads of the create and update
// commands. Readers, the file writer and the reply writer. In memory the
// password is a crypto::SecretBytes, wiped when freed and never printed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bookkeeping/file_type.h"
#include "core/crypto/secret.h"
#include "core/crypto/secret_codec.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"

namespace quillet::storage {

struct UnprotectedPassword {
  std::string id;
  std::string name;
  std::string abbreviation;
  std::optional<std::string> username{};
  crypto::SecretBytes password;
  std::optional<std::string> website{};  // stored and returned only
  std::vector<std::string> tags;
  std::string created_at;
  std::string updated_at;
  std::uint32_t use_count = 0;
  bool auto_insert_username = false;
  bool auto_submit = false;
  bool disabled = false;

  static auto describe() {
    using namespace core::fields;
    using P = UnprotectedPassword;
    return record<P>("UnprotectedPassword", field("id", &P::id), field("name", &P::name),
                     field("abbreviation", &P::abbreviation), optional("username", &P::username),
                     field("password", &P::password), optional("website", &P::website),
                     field("tags", &P::tags), field("createdAt", &P::created_at),
                     field("updatedAt", &P::updated_at), field("useCount", &P::use_count, 0u),
                     field("autoInsertUsername", &P::auto_insert_username, false),
                     field("autoSubmit", &P::auto_submit, false),
                     field("disabled", &P::disabled, false))
        .all_positions_required();
  }
  friend bool operator==(const UnprotectedPassword&, const UnprotectedPassword&) = default;
};

struct UnprotectedPasswordData {
  std::vector<UnprotectedPassword> passwords;
  std::optional<std::string> owner_id{};

  static auto describe() {
    using namespace core::fields;
    using D = UnprotectedPasswordData;
    return record<D>("UnprotectedPasswordData", field("passwords", &D::passwords),
                     optional("ownerId", &D::owner_id));
  }
  friend bool operator==(const UnprotectedPasswordData&, const UnprotectedPasswordData&) = default;
};

// The argument `data` of the create command.
struct UnprotectedPasswordCreate {
  std::string name;
  std::string abbreviation;
  std::optional<std::string> username{};
  crypto::SecretBytes password;
  std::optional<std::string> website{};
  std::vector<std::string> tags;
  bool auto_insert_username = false;
  bool auto_submit = false;

  static auto describe() {
    using namespace core::fields;
    using C = UnprotectedPasswordCreate;
    return record<C>("UnprotectedPasswordCreate", field("name", &C::name),
                     field("abbreviation", &C::abbreviation), optional("username", &C::username),
                     field("password", &C::password), optional("website", &C::website),
                     field("tags", &C::tags, std::vector<std::string>()),
                     field("autoInsertUsername", &C::auto_insert_username, false),
                     field("autoSubmit", &C::auto_submit, false));
  }
};

// The argument `data` of the update command: absent and null both mean "not
// given", so the user name and the website can be changed but not removed.
struct UnprotectedPasswordUpdate {
  std::optional<std::string> name{};
  std::optional<std::string> abbreviation{};
  std::optional<std::string> username{};
  std::optional<crypto::SecretBytes> password{};
  std::optional<std::string> website{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<bool> auto_insert_username{};
  std::optional<bool> auto_submit{};
  std::optional<bool> disabled{};

  static auto describe() {
    using namespace core::fields;
    using U = UnprotectedPasswordUpdate;
    return record<U>("UnprotectedPasswordUpdate", optional("name", &U::name),
                     optional("abbreviation", &U::abbreviation), optional("username", &U::username),
                     optional("password", &U::password), optional("website", &U::website),
                     optional("tags", &U::tags),
                     optional("autoInsertUsername", &U::auto_insert_username),
                     optional("autoSubmit", &U::auto_submit), optional("disabled", &U::disabled));
  }
};

// The store of "unprotected_passwords.json" (see storage/store.h).
struct UnprotectedPasswordsKind {
  using Root = UnprotectedPasswordData;
  static constexpr std::string_view file_name = "unprotected_passwords.json";
  static constexpr sync::FileType file_type = sync::FileType::UnprotectedPasswords;
  static constexpr auto list = &UnprotectedPasswordData::passwords;
  static Root empty_root() { return {}; }
};

core::Result<UnprotectedPasswordData> parse_unprotected_password_data(std::string_view text);
core::Result<UnprotectedPasswordData> parse_unprotected_password_data_bytes(
    std::span<const std::uint8_t> bytes);
// The file text of "unprotected_passwords.json".
core::Result<std::string> serialize_unprotected_data(const UnprotectedPasswordData& data);
// One login as the JSON object of a command reply (the password included, as
// the editor page shows it).
nlohmann::ordered_json write_unprotected_password(const UnprotectedPassword& login);

}  // namespace quillet::storage

QUILLET_EXTERN_RECORD_CODEC(quillet::storage::UnprotectedPassword);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::UnprotectedPasswordData);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::UnprotectedPasswordCreate);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::UnprotectedPasswordUpdate);
