/*
 * Puts a password on the clipboard and takes it off again without removing what a later copy left
 * there. The text becomes a UTF-16 block in secret memory, is placed with its marker formats in
 * one open clipboard session, and is known afterwards by the clipboard's sequence number. The
 * clear compares that number before it empties. VaultPasswordOnClipboard keeps the last number
 * under a mutex, shared by an insertion's clear and a vault lock's.
 */
#include "expansion/secret_clipboard.h"

#include <array>

#include "core/unicode.h"

namespace quillet::expansion {
namespace {

// Low byte first: the unit 0x20AC is stored as AC 20.
void append_unit(crypto::SecretBytes& block, char16_t unit) {
  const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(unit & 0xFF),
                                             static_cast<std::uint8_t>(unit >> 8)};
  block.append(bytes);
}

// The CF_UNICODETEXT block of the text (little-endian UTF-16 with its
// terminating zero unit), built without a copy outside wiping memory.
// Ill-formed UTF-8 becomes U+FFFD.
crypto::SecretBytes unicode_block(std::string_view utf8) {
  crypto::SecretBytes block;
  std::size_t pos = 0;
  while (auto scalar = core::scalar_at(utf8, pos)) {
    const char32_t c = scalar->value;
    // Above U+FFFF a scalar takes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
    // bits (0x3D) give D83D and whose lower ten (0x200) give DE00.
    if (c >= 0x10000) {
      append_unit(block, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      append_unit(block, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      append_unit(block, static_cast<char16_t>(c));
    }
    pos += scalar->length;
  }
  append_unit(block, 0);
  return block;
}

core::Status place_password(platform::Clipboard& clipboard, const crypto::SecretBytes& block) {
  // Emptying first keeps the previous content's formats from staying beside the password. A
  // failure here or of the text ends the call; a failed mark does not.
  if (auto emptied = clipboard.empty(); !emptied) return core::Error(emptied.error().message);
  switch (clipboard.set_data(platform::cf_unicodetext, block.bytes())) {
    case platform::ClipboardWrite::done:
      break;
    case platform::ClipboardWrite::out_of_memory:
      return core::Error("Failed to allocate memory");
    case platform::ClipboardWrite::refused:
      return core::Error("Failed to set clipboard data");
  }
  static constexpr std::array<std::uint8_t, 4> zero_dword{};
  const auto mark = [&](std::string_view name, std::span<const std::uint8_t> bytes) {
    if (const platform::ClipboardFormat format = clipboard.register_format(name); format != 0) {
      (void)clipboard.set_data(format, bytes);
    }
  };
  mark(exclude_from_monitors_format, {});
  mark(history_format, zero_dword);
  mark(cloud_format, zero_dword);
  return {};
}

}  // namespace

core::Result<std::uint32_t> write_password_to_clipboard(platform::Clipboard& clipboard,
                                                        const crypto::SecretBytes& password) {
  // Built before the clipboard is opened, which keeps the time it is held from other programs
  // short.
  const crypto::SecretBytes block = unicode_block(password.text());
  if (auto opened = clipboard.open(); !opened) return core::Error(opened.error().message);
  // The outcome is kept until after the close, so that a failed placement does not leave the
  // clipboard open.
  core::Status placed = place_password(clipboard, block);
  (void)clipboard.close();
  if (!placed) return placed.error();
  return clipboard.sequence_number();
}

core::Status clear_clipboard_if_unchanged(platform::Clipboard& clipboard, std::uint32_t sequence) {
  if (auto opened = clipboard.open(); !opened) return core::Error(opened.error().message);
  core::Status status;
  // Compared while the clipboard is open, when no other program can replace the content between
  // the check and the emptying. A changed number counts as success.
  if (clipboard.sequence_number() == sequence) {
    if (auto emptied = clipboard.empty(); !emptied) status = core::Error(emptied.error().message);
  }
  (void)clipboard.close();
  return status;
}

core::Result<std::uint32_t> VaultPasswordOnClipboard::place(platform::Clipboard& clipboard,
                                                            const crypto::SecretBytes& password) {
  // Held across the write and the store of its number, so that a lock of the vault cannot run
  // between them and miss the new password.
  std::lock_guard lock(mutex_);
  core::Result<std::uint32_t> placed = write_password_to_clipboard(clipboard, password);
  if (placed) sequence_ = *placed;
  return placed;
}

core::Status VaultPasswordOnClipboard::take_off(platform::Clipboard& clipboard,
                                                std::uint32_t sequence) {
  std::lock_guard lock(mutex_);
  // An empty optional differs from any number, so this also returns once the password has been
  // taken off.
  if (sequence_ != sequence) return {};
  return clear(clipboard);
}

core::Status VaultPasswordOnClipboard::take_off(platform::Clipboard& clipboard) {
  std::lock_guard lock(mutex_);
  if (!sequence_) return {};
  return clear(clipboard);
}

// The caller has checked that a number is set. It is forgotten only on success: after a failure a
// later take_off can try again.
core::Status VaultPasswordOnClipboard::clear(platform::Clipboard& clipboard) {
  core::Status cleared = clear_clipboard_if_unchanged(clipboard, *sequence_);
  if (cleared) sequence_.reset();
  return cleared;
}

}  // namespace quillet::expansion
