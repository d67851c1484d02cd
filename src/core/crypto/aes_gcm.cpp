/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL's EVP calls. Both directions check
 * sizes, set up a context with key and nonce, feed the body in chunks and finish. Encryption reads
 * the tag after the final call and puts it behind the ciphertext; decryption splits it off and
 * sets it before the final call, which verifies it. The nonce travels apart from the ciphertext,
 * in Sealed, and decryption needs the same one back.
 */
#include "core/crypto/aes_gcm.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "core/crypto/openssl_error.h"
#include "core/crypto/system_random.h"

namespace quillet::crypto {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The unique_ptr frees the context on every return path. A failed allocation gives null, which
// both callers test before the first EVP call.
CipherContext new_context() {
  return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};
}

// EVP updates take an int length: feed long inputs in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

template <class Update>
bool update_in_chunks(EVP_CIPHER_CTX* ctx, Update update, ByteView in, std::uint8_t* out) {
  // An input of 2.5 GiB takes three updates, of 1, 1 and 0.5 GiB; an empty one takes none and
  // succeeds.
  while (!in.empty()) {
    const std::size_t chunk = std::min(in.size(), kChunk);
    int written = 0;
    if (update(ctx, out, &written, in.data(), static_cast<int>(chunk)) != 1) return false;
    // GCM writes as many bytes as it reads, so an output buffer of the input's size is enough.
    out += written;
    in = in.subspan(chunk);
  }
  return true;
}

core::Error encryption_error(std::string_view fallback) {
  return core::Error("Encryption error: " + take_openssl_error(fallback));
}

core::Error decryption_error(const std::string& reason) {
  return core::Error("Decryption error: " + reason);
}

}  // namespace

core::Result<Sealed> encrypt_aes_gcm(const SecretKey& key, ByteView plaintext) {
  if (plaintext.size() > kMaxPlaintextSize) {
    return core::Error("Encryption error: plaintext too long");
  }
  Sealed sealed{};
  if (auto filled = fill_random(sealed.nonce); !filled) {
    return core::Error("Encryption error: " + filled.error().text());
  }
  const CipherContext ctx = new_context();
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(),
                                 sealed.nonce.data()) != 1) {
    return encryption_error("cipher set-up failed");
  }
  // Room for body and tag at once: 5 bytes of plaintext give 21, with the body at 0 to 4 and the
  // tag at 5 to 20.
  sealed.ciphertext.resize(plaintext.size() + kTagSize);
  int final_bytes = 0;
  // The order matters: the tag exists only after the final call. That call writes no bytes in GCM,
  // so it can be pointed at the tag's place.
  if (!update_in_chunks(ctx.get(), EVP_EncryptUpdate, plaintext, sealed.ciphertext.data()) ||
      EVP_EncryptFinal_ex(ctx.get(), sealed.ciphertext.data() + plaintext.size(), &final_bytes) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          sealed.ciphertext.data() + plaintext.size()) != 1) {
    return encryption_error("sealing failed");
  }
  return sealed;
}

core::Result<SecretBytes> decrypt_aes_gcm(const SecretKey& key, ByteView nonce,
                                          ByteView ciphertext) {
  if (nonce.size() != kNonceSize) {
    return decryption_error(
        fmt::format("nonce must be {} bytes, got {}", kNonceSize, nonce.size()));
  }
  if (ciphertext.size() < kTagSize) {
    return decryption_error(fmt::format("ciphertext of {} bytes is shorter than the {}-byte tag",
                                        ciphertext.size(), kTagSize));
  }
  // Exactly 16 bytes of input is a sealed empty message, with a body of 0 bytes.
  const std::size_t body_size = ciphertext.size() - kTagSize;
  const CipherContext ctx = new_context();
  // The tag is copied out because EVP_CTRL_GCM_SET_TAG takes a non-const
  // pointer.
  std::array<std::uint8_t, kTagSize> tag{};
  std::copy(ciphertext.begin() + static_cast<std::ptrdiff_t>(body_size), ciphertext.end(),
            tag.begin());
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce.data()) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          tag.data()) != 1) {
    return decryption_error(take_openssl_error("cipher set-up failed"));
  }
  SecretBytes plaintext(body_size);
  int final_bytes = 0;
  // The updates write plaintext before the tag has been verified, so the buffer may be returned
  // only after the final call succeeds.
  if (!update_in_chunks(ctx.get(), EVP_DecryptUpdate, ciphertext.first(body_size),
                        plaintext.data()) ||
      EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + body_size, &final_bytes) != 1) {
    // Empties OpenSSL's per-thread error queue, so that a later failure does not report this one's
    // reason.
    ERR_clear_error();
    return decryption_error("authentication failed");
  }
  return plaintext;
}

}  // namespace quillet::crypto
