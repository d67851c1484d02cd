// Containers for secret material: master passwords, stored passwords, derived
// keys and opened plaintexts. Their bytes live in memory that is zeroed before
// it is freed (see wiping_allocator.h), and printing one shows only
// "<secret>", so a secret never reaches a log line by accident. A key is only
// copied on purpose (clone); byte secrets copy like values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>
#include <vector>

#include "core/crypto/wiping_allocator.h"

namespace quillet::crypto {

using ByteView = std::span<const std::uint8_t>;

// The bytes of a text, without a copy.
ByteView bytes_of(std::string_view text);

class SecretBytes {
 public:
  SecretBytes() = default;
  // size zero bytes.
  explicit SecretBytes(std::size_t size);
  explicit SecretBytes(ByteView bytes);
  static SecretBytes from_text(std::string_view text);

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  ByteView bytes() const { return {bytes_.data(), bytes_.size()}; }
  // The bytes read as text (a password is kept as its UTF-8 bytes).
  std::string_view text() const;

  // Adds bytes at the end (a reply read in pieces).
  void append(ByteView more);
  // Zeroes the bytes in place and leaves the container empty.
  void wipe();

  // Filled as a text buffer (what core::json::TextWriter writes to): the
  // memory left behind as it grows is zeroed like the rest.
  void append(const char* text, std::size_t size);
  void push_back(char c);
  void reserve(std::size_t size) { bytes_.reserve(size); }

  // Compares in time that depends on the lengths only.
  friend bool operator==(const SecretBytes& a, const SecretBytes& b);

 private:
  std::vector<std::uint8_t, WipingAllocator<std::uint8_t>> bytes_;
};

// A 256-bit key for AES-256-GCM; always exactly 32 bytes.
class SecretKey {
 public:
  static constexpr std::size_t kSize = 32;

  explicit SecretKey(std::span<const std::uint8_t, kSize> bytes) : bytes_(ByteView(bytes)) {}

  SecretKey(SecretKey&&) noexcept = default;
  SecretKey& operator=(SecretKey&&) noexcept = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;

  SecretKey clone() const { return SecretKey(bytes()); }
  std::span<const std::uint8_t, kSize> bytes() const {
    return std::span<const std::uint8_t, kSize>(bytes_.data(), kSize);
  }

 private:
  SecretBytes bytes_;
};

std::ostream& operator<<(std::ostream& out, const SecretBytes& secret);
std::ostream& operator<<(std::ostream& out, const SecretKey& key);

}  // namespace quillet::crypto
