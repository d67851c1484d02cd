/*
 * Fills, views, compares and prints secret containers whose storage is a vector with a wiping
 * allocator. The views handed out own nothing, so they must not outlive the bytes or be used after
 * an append that moves them.
 */
#include "core/crypto/secret.h"

#include <openssl/crypto.h>

#include <ostream>

namespace quillet::crypto {

ByteView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

SecretBytes::SecretBytes(std::size_t size) : bytes_(size) {}

SecretBytes::SecretBytes(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}

SecretBytes SecretBytes::from_text(std::string_view text) {
  return SecretBytes(bytes_of(text));
}

std::string_view SecretBytes::text() const {
  return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
}

void SecretBytes::append(ByteView more) {
  bytes_.insert(bytes_.end(), more.begin(), more.end());
}

void SecretBytes::wipe() {
  // This must come before clear, which sets the size to zero but leaves the old bytes in the
  // block.
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
}

void SecretBytes::append(const char* text, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  bytes_.insert(bytes_.end(), bytes, bytes + size);
}

void SecretBytes::push_back(char c) {
  bytes_.push_back(static_cast<std::uint8_t>(c));
}

bool operator==(const SecretBytes& a, const SecretBytes& b) {
  // Lengths are compared first, so CRYPTO_memcmp does not read past the shorter one.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::ostream& operator<<(std::ostream& out, const SecretBytes&) {
  return out << "<secret>";
}

std::ostream& operator<<(std::ostream& out, const SecretKey&) {
  return out << "<secret>";
}

}  // namespace quillet::crypto
