// The signatures of update packages, in the signing tool's file formats
// (minisign): the public key is the base64 text of the key file (an untrusted
// comment line and the key line), a signature the base64 text of the signature
// file (an untrusted comment, the signature line, the trusted comment and the
// global signature over signature and trusted comment). The key line holds
// "Ed", an 8-byte key id and the 32-byte Ed25519 key; a signature line "Ed"
// (over the file) or "ED" (over its BLAKE2b-512 digest), the key id and the
// 64-byte signature.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::shell::updater {

struct UpdaterKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

// Errors: "Invalid updater public key: " and what is wrong.
core::Result<UpdaterKey> parse_updater_key(std::string_view base64_text);

// Succeeds only when the signature is the key's over the package and its
// trusted comment is signed too. Errors: "Invalid update signature: " and what
// is wrong, or "The update's signature does not match".
core::Status verify_package(const UpdaterKey& key, crypto::ByteView package,
                            std::string_view base64_signature);

}  // namespace quillet::shell::updater
