// Password auto-insert: fills the login form of the application in front in
// place of a login's abbreviation. The worker erases the abbreviation; when
// asked, pastes the user name and moves on with Tab; pastes the password; and
// when asked, submits with Enter. The user-name step runs when its flag is set
// and a user name is present (an empty one counts).
//
// The typed road (an abbreviation fired by typing) batches its keys: 20 ms,
// the Backspaces, 10 ms; user name, 10 ms, Ctrl+V, 20 ms, Tab, 20 ms;
// password, 10 ms, Ctrl+V; 30 ms, Enter. The picked road (a login picked in
// the popup; the command has hidden the popup) taps them: 100 ms, the
// Backspaces 5 ms apart; user name, 50 ms, Ctrl+V, 50 ms, Tab, 50 ms;
// password, 50 ms, Ctrl+V; 50 ms, Enter.
//
// Each clipboard write is tried again while another program holds the
// clipboard; when it still fails the worker stops before any further key, so
// it never pastes an old clipboard nor submits a half-filled form. The
// password goes on the clipboard as private content (secret_clipboard.h) and
// is taken off again a second after its paste unless something has replaced
// it; a vault entry's password also when the vault locks before that (see
// VaultPasswordOnClipboard). Other failed steps are dropped. Nothing is logged
// and no event is emitted. Each function is the body of one detached worker.
//
// Every paste goes as the window in front takes one (paste.h); where it takes
// no paste from a key, the user name and the password are typed instead, and
// the clipboard is left alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto/secret.h"
#include "core/result.h"
#include "expansion/expansion_workers.h"
#include "expansion/secret_clipboard.h"
#include "storage/storage.h"

namespace quillet::expansion {

// A login to type: a vault entry or an unprotected password.
struct Login {
  std::optional<std::string> username;
  crypto::SecretBytes password;
  bool auto_insert_username = false;
  bool auto_submit = false;
};

// How long the password stays on the clipboard after its paste.
inline constexpr std::chrono::milliseconds password_clear_delay{1000};

// A vault entry fired by typing; no use count is raised. Its password on the
// clipboard is known to `vault_clipboard`, so that a lock takes it off.
void insert_typed_vault_entry(const ExpansionServices& services,
                              VaultPasswordOnClipboard& vault_clipboard, const Login& login,
                              std::size_t chars_to_delete);
// An unprotected password fired by typing; raises its use count once the form
// is filled.
void insert_typed_unprotected_password(const ExpansionServices& services, std::string_view id,
                                       const Login& login, std::size_t chars_to_delete);
// A vault entry, or an unprotected password, picked in the popup; no use count.
void insert_picked_vault_entry(const ExpansionServices& services,
                               VaultPasswordOnClipboard& vault_clipboard, const Login& login,
                               std::size_t chars_to_delete);
void insert_picked_unprotected_password(const ExpansionServices& services, const Login& login,
                                        std::size_t chars_to_delete);

// Raises the use count of the first unprotected password with the id and
// saves; no save when none has it. "Lock error: " or "Save error: ".
core::Status bump_unprotected_password_use_count(storage::Storage& storage, std::string_view id);

}  // namespace quillet::expansion
