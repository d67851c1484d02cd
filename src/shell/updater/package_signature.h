// The signatures of update packages, in the signing tool's file formats
// (minisign): the public key is the base64 text of the key file (an untrusted
// comment line and the key line), a signature the base64 text of the signature
// file (an untrusted comment, the signature line, the trusted comment and the
// global signature over signature and trusted comment). The key line holds
// "Ed", an 8-byte key id and the 32-byte Ed25519 key; a signature line "Ed"
// (over the file) or "ED" (over its BLAKE2b-512 digest), the key id and the
// 64-byte signature.
//
// The trusted comment names the version of the package it signs, as one of its
// tab-separated fields: "timestamp:1766000000\tfile:quillet\tversion:0.3.5"
// (minisign -S -t '...'). Only a version read there is one the signature
// covers: the manifest's own is not signed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

// The trusted comment, once the signature is found to be the key's over the
// package and over its trusted comment. Errors: "Invalid update signature: "
// and what is wrong, or "The update's signature does not match".
core::Result<std::string> verify_package(const UpdaterKey& key, crypto::ByteView package,
                                         std::string_view base64_signature);

// The version that a trusted comment names ("version:" field); none when it
// names none, or an empty one.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace quillet::shell::updater
