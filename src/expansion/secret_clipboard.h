// Passwords on the clipboard. A password is placed as Unicode text beside the
// registered formats that keep clipboard monitors, the clipboard history and
// the cloud clipboard away from it; its UTF-16 form is built in memory that is
// wiped when freed. Once it has been pasted it is taken off the clipboard
// again, unless something else has replaced it meanwhile; a vault entry's
// password also as soon as the vault locks.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/crypto/secret.h"
#include "core/result.h"
#include "platform/clipboard.h"

namespace quillet::expansion {

// Registered format names that mark clipboard content as private.
inline constexpr std::string_view exclude_from_monitors_format =
    "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr std::string_view history_format = "CanIncludeInClipboardHistory";
inline constexpr std::string_view cloud_format = "CanUploadToCloudClipboard";

// Empties the clipboard and places the password as CF_UNICODETEXT, an empty
// block under the monitor exclusion format and the 32-bit value 0 under the
// history and cloud formats (a format that cannot be registered is left out).
// Returns the clipboard's sequence number after the write. Fails with the
// clipboard's error text, "Failed to allocate memory" or "Failed to set
// clipboard data"; no error carries the password.
core::Result<std::uint32_t> write_password_to_clipboard(platform::Clipboard& clipboard,
                                                        const crypto::SecretBytes& password);

// Empties the clipboard when its sequence number still is `sequence`, the
// number our write left: nothing has been placed on it since. Fails when the
// clipboard cannot be opened or emptied.
core::Status clear_clipboard_if_unchanged(platform::Clipboard& clipboard, std::uint32_t sequence);

// The vault entry's password that an insertion placed on the clipboard last,
// known by the sequence number its write left, until it is taken off: by the
// insertion a while after its paste, or by a lock of the vault before that,
// which leaves no password of a locked vault on the clipboard. One for the
// program, shared by every insertion; its calls may come from any thread.
class VaultPasswordOnClipboard {
 public:
  // write_password_to_clipboard, remembering the sequence number it left.
  core::Result<std::uint32_t> place(platform::Clipboard& clipboard,
                                    const crypto::SecretBytes& password);
  // The insertion's own clear: clear_clipboard_if_unchanged when the password
  // placed last is the one of `sequence`, which is then forgotten; nothing
  // when a lock or another entry's insertion came first.
  core::Status take_off(platform::Clipboard& clipboard, std::uint32_t sequence);
  // The vault locked: clear_clipboard_if_unchanged for the password placed
  // last, if one is still to be taken off, which is then forgotten.
  core::Status take_off(platform::Clipboard& clipboard);

 private:
  // Needs the mutex.
  core::Status clear(platform::Clipboard& clipboard);

  std::mutex mutex_;
  std::optional<std::uint32_t> sequence_;
};

}  // namespace quillet::expansion
