// Argon2 (libargon2): raw Argon2id output, the vault's 32-byte key
// derivation, and PHC password-hash strings ("$argon2id$v=19$m=...,t=...,
// p=...$salt$hash"). Verification takes the Argon2 kind and parameters from
// the string itself, but refuses parameters beyond sane bounds first, since
// the string may come from a file someone else wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::crypto {

struct Argon2Params {
  std::uint32_t memory_kib;
  std::uint32_t passes;
  std::uint32_t lanes;
};

// derive_key: 64 MiB, 3 passes, 4 lanes. hash_password_phc takes the same, so
// that an offline guess against the stored verifier costs as much as one
// against the key; the verifiers of earlier vaults (19 MiB, 2 passes, 1 lane)
// keep verifying, as verification reads the parameters from the string.
inline constexpr Argon2Params kKeyDerivationParams{65536, 3, 4};
inline constexpr std::size_t kPasswordHashSaltSize = 16;
inline constexpr std::size_t kPasswordHashSize = 32;

// Upper bounds of the parameters a PHC string may ask for: a vault_config.json
// that another device wrote (or anyone who can change it) must not be able to
// block an unlock for long or take much memory.
inline constexpr std::uint64_t kMaxPhcMemoryKib = 1u << 18;  // 256 MiB
inline constexpr std::uint64_t kMaxPhcPasses = 16;
inline constexpr std::uint64_t kMaxPhcLanes = 16;

// Argon2id, version 0x13, out_size bytes of output. Errors are libargon2's
// own texts.
core::Result<SecretBytes> argon2id_raw(const Argon2Params& params, ByteView password, ByteView salt,
                                       std::size_t out_size, ByteView secret = {},
                                       ByteView associated_data = {});

// The 32-byte key for AES-256-GCM from a secret and a salt
// (kKeyDerivationParams). Errors: "Key derivation failed: " and the reason.
core::Result<SecretKey> derive_key(ByteView secret, ByteView salt);

// The PHC string of an Argon2id hash (version 19, kKeyDerivationParams,
// 32-byte hash) of the password under the given salt.
core::Result<std::string> hash_password_phc(ByteView password, ByteView salt);

// Whether the password matches the PHC string, for any of argon2i,
// argon2d and argon2id. A malformed string, an unknown kind or parameters
// above the bounds give false; the hash comparison takes constant time.
bool verify_password_phc(std::string_view phc, ByteView password);

}  // namespace quillet::crypto
