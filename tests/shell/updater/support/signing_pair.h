// An update signing pair made in the test, writing key and signature files in
// the signing tool's formats as the release process would.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillet::shell::updater {

class SigningPair {
 public:
  SigningPair();
  ~SigningPair();
  SigningPair(const SigningPair&) = delete;
  SigningPair& operator=(const SigningPair&) = delete;

  // The base64 text of the public-key file.
  std::string public_key() const;
  // The base64 text of the signature file: "Ed" signs the package, "ED" its
  // BLAKE2b-512 digest.
  std::string sign(std::string_view package, bool prehashed = false,
                   std::string_view trusted_comment = "timestamp:1766000000\tfile:quillet") const;
  // Signs the bytes with the raw key.
  std::string raw_sign(std::string_view bytes) const;

  std::array<std::uint8_t, 8> id{};

 private:
  EVP_PKEY* key_ = nullptr;
};

std::string base64(std::string_view bytes);

}  // namespace quillet::shell::updater
