/*
 * Checks base64 in both directions with the RFC vectors and with all 256 byte values, then checks
 * that decoding is strict. Each byte sequence has exactly one accepted text, so wrong lengths,
 * blanks, the URL-safe alphabet, misplaced padding and leftover bits are errors that name the
 * offending length or offset.
 */
#include "core/crypto/base64.h"

#include <gtest/gtest.h>

#include <numeric>

namespace quillet::crypto {
namespace {

struct Vector {
  std::string_view plain;
  std::string_view encoded;
};

// RFC 4648, section 10.
constexpr Vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, RfcVectorsEncodeAndDecode) {
  for (const auto& v : kRfcVectors) {
    EXPECT_EQ(base64_encode(bytes_of(v.plain)), v.encoded);
    const auto decoded = base64_decode(v.encoded);
    ASSERT_TRUE(decoded.ok()) << v.encoded << ": " << decoded.error().text();
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), v.plain);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::vector<std::uint8_t> all(256);
  std::iota(all.begin(), all.end(), 0);
  // Lengths 256, 255 and 254 leave remainders 1, 0 and 2 when divided by 3, which covers "==", no
  // padding and "=".
  for (std::size_t cut = 0; cut < 3; ++cut) {
    const std::vector<std::uint8_t> bytes(all.begin(), all.end() - static_cast<long>(cut));
    const std::string text = base64_encode(bytes);
    // These two characters stand for the values 62 and 63 and are where the standard alphabet
    // differs from the URL-safe one.
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    const auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, bytes);
  }
}

TEST(Base64, RefusesAnythingButTheOneCanonicalText) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Length is judged before characters: the row ending in a newline reports length 9, not the
  // newline. In "Zh==" the "h" is 33, binary 100001; two bits complete the byte and the other
  // four, 0001, should be zero, as they are in "Zg==".
  const Case cases[] = {
      {"Zg", "Base64 decode error: invalid length 2, expected a multiple of 4"},
      {"Zg=", "Base64 decode error: invalid length 3, expected a multiple of 4"},
      {"Zm9vYg==\n", "Base64 decode error: invalid length 9, expected a multiple of 4"},
      {"Zm 9", "Base64 decode error: invalid character 0x20 at offset 2"},
      {"Zm\n9", "Base64 decode error: invalid character 0x0a at offset 2"},
      {"Zm-_", "Base64 decode error: invalid character 0x2d at offset 2"},
      {"Z===", "Base64 decode error: invalid padding at offset 1"},
      {"====", "Base64 decode error: invalid padding at offset 0"},
      {"Zg==Zg==", "Base64 decode error: invalid padding at offset 2"},
      {"Zh==", "Base64 decode error: non-zero trailing bits at offset 1"},
      {"Zm9=", "Base64 decode error: non-zero trailing bits at offset 2"},
  };
  for (const auto& c : cases) {
    const auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(decoded.error().text(), c.error);
  }
}

}  // namespace
}  // namespace quillet::crypto
