/*
 * Wraps libargon2 for raw Argon2id output, for the key derived from it, and for writing and
 * checking PHC strings. derive_key calls argon2id_raw with fixed parameters; hash_password_phc
 * gives the same parameters to the library's own encoder. verify_password_phc first reads the
 * string's header with the small parser here, to bound the cost, and only then lets libargon2
 * decode the whole string and hash.
 */
#include "core/crypto/argon2.h"

#include <argon2.h>

#include <charconv>
#include <optional>
#include <vector>

namespace quillet::crypto {
namespace {

// The costs are 64 bits wide, so that an oversized number meets the bounds as it is: 4294967297
// would become 1 in 32 bits and pass.
struct PhcHeader {
  argon2_type type;
  std::uint64_t memory_kib;
  std::uint64_t passes;
  std::uint64_t lanes;
};

std::optional<argon2_type> type_named(std::string_view name) {
  if (name == "argon2id") return Argon2_id;
  if (name == "argon2i") return Argon2_i;
  if (name == "argon2d") return Argon2_d;
  return std::nullopt;
}

// Reads "<key>=<decimal>" from the front of text and drops it.
std::optional<std::uint64_t> take_number(std::string_view& text, std::string_view key) {
  if (text.substr(0, key.size()) != key) return std::nullopt;
  text.remove_prefix(key.size());
  std::uint64_t value = 0;
  // from_chars accepts no sign or leading space here and reports overflow, and each of these gives
  // nullopt. From "m=65536,t=3" with key "m=", the result is 65536 and ",t=3" is left.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The kind and cost parameters of "$<kind>[$v=<n>]$m=<n>,t=<n>,p=<n>$...".
std::optional<PhcHeader> read_phc_header(std::string_view phc) {
  if (phc.empty() || phc.front() != '$') return std::nullopt;
  phc.remove_prefix(1);
  const std::size_t kind_end = phc.find('$');
  if (kind_end == std::string_view::npos) return std::nullopt;
  const auto type = type_named(phc.substr(0, kind_end));
  if (!type) return std::nullopt;
  phc.remove_prefix(kind_end + 1);
  // The version is optional and is skipped unread; judging it is left to argon2_verify.
  if (phc.substr(0, 2) == "v=") {
    const std::size_t version_end = phc.find('$');
    if (version_end == std::string_view::npos) return std::nullopt;
    phc.remove_prefix(version_end + 1);
  }
  // The order is fixed, with the comma as part of the key. "m=65536,t=3,p=4$..." leaves "$..."
  // after three reads, and the test for "$" below refuses further parameters. A failed read needs
  // no early exit, as that same test covers all three.
  const auto memory = take_number(phc, "m=");
  const auto passes = take_number(phc, ",t=");
  const auto lanes = take_number(phc, ",p=");
  if (!memory || !passes || !lanes || phc.substr(0, 1) != "$") return std::nullopt;
  return PhcHeader{*type, *memory, *passes, *lanes};
}

}  // namespace

core::Result<SecretBytes> argon2id_raw(const Argon2Params& params, ByteView password, ByteView salt,
                                       std::size_t out_size, ByteView secret,
                                       ByteView associated_data) {
  SecretBytes out(out_size);
  // libargon2 only reads the inputs; the casts drop const for its struct.
  argon2_context context{};
  context.out = out.data();
  context.outlen = static_cast<std::uint32_t>(out_size);
  context.pwd = const_cast<std::uint8_t*>(password.data());
  context.pwdlen = static_cast<std::uint32_t>(password.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  context.secret = const_cast<std::uint8_t*>(secret.data());
  context.secretlen = static_cast<std::uint32_t>(secret.size());
  context.ad = const_cast<std::uint8_t*>(associated_data.data());
  context.adlen = static_cast<std::uint32_t>(associated_data.size());
  context.t_cost = params.passes;
  context.m_cost = params.memory_kib;
  context.lanes = params.lanes;
  // One thread per lane; the number of threads affects the speed but not the output.
  context.threads = params.lanes;
  context.version = ARGON2_VERSION_13;
  // The default flags do not ask libargon2 to wipe the password or secret, which belong to the
  // caller and are const there.
  context.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2id_ctx(&context);
  if (rc != ARGON2_OK) {
    return core::Error(argon2_error_message(rc));
  }
  return out;
}

core::Result<SecretKey> derive_key(ByteView secret, ByteView salt) {
  auto raw = argon2id_raw(kKeyDerivationParams, secret, salt, SecretKey::kSize);
  if (!raw) {
    return core::Error("Key derivation failed: " + raw.error().text());
  }
  // The fixed-size span requires exactly kSize bytes, which is the output size asked for above.
  return SecretKey(std::span<const std::uint8_t, SecretKey::kSize>(raw->data(), SecretKey::kSize));
}

core::Result<std::string> hash_password_phc(ByteView password, ByteView salt) {
  const auto& p = kKeyDerivationParams;
  // The computed length includes the terminating zero, at which the returned string is cut.
  std::vector<char> encoded(argon2_encodedlen(p.passes, p.memory_kib, p.lanes,
                                              static_cast<std::uint32_t>(salt.size()),
                                              kPasswordHashSize, Argon2_id));
  // The null pointer stands for the raw hash, which is not wanted beside the encoded string.
  const int rc = argon2_hash(p.passes, p.memory_kib, p.lanes, password.data(), password.size(),
                             salt.data(), salt.size(), nullptr, kPasswordHashSize, encoded.data(),
                             encoded.size(), Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) {
    return core::Error(argon2_error_message(rc));
  }
  return std::string(encoded.data());
}

bool verify_password_phc(std::string_view phc, ByteView password) {
  // libargon2 reads up to the first zero byte, so without this test a valid hash followed by a
  // zero and other bytes would match.
  if (phc.find('\0') != std::string_view::npos) return false;
  const auto header = read_phc_header(phc);
  // Must precede argon2_verify, which allocates the memory and runs the passes that the string
  // asks for. m=1048576 (1 GiB) exceeds 262144 and gives false without any hashing; a value equal
  // to its bound is accepted.
  if (!header || header->memory_kib > kMaxPhcMemoryKib || header->passes > kMaxPhcPasses ||
      header->lanes > kMaxPhcLanes) {
    return false;
  }
  const std::string terminated(phc);
  return argon2_verify(terminated.c_str(), password.data(), password.size(), header->type) ==
         ARGON2_OK;
}

}  // namespace quillet::crypto
