// Passwords on the clipboard. A password is placed as Unicode text beside the
// registered formats that keep clipboard monitors, the clipboard history and
// the cloud clipboard away from it; its UTF-16 form is built in memory that is
// wiped when freed. Once it has been pasted it is taken off the clipboard
// again, unless something else has replaced it meanwhile.
#pragma once

#include <cstdint>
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

}  // namespace quillet::expansion
