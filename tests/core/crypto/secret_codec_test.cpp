/*
 * Checks that a secret is read from a JSON string and written back as the same UTF-8 text, and
 * that a number is refused instead of being converted.
 */
#include "core/crypto/secret_codec.h"

#include <gtest/gtest.h>

#include "core/json_parse.h"

namespace quillet::crypto {
namespace {

TEST(SecretCodec, ReadsAndWritesAString) {
  // The raw literal keeps the backslash, so the JSON parser itself turns the escape into the two
  // bytes C3 A4.
  const auto read = core::read_value<SecretBytes>(*core::json::parse(R"("p\u00e4ss")"));
  ASSERT_TRUE(read.ok()) << read.error().text();
  EXPECT_EQ(read->text(), "p\xc3\xa4ss");
  EXPECT_EQ(core::write_value(*read), "p\xc3\xa4ss");

  const auto refused = core::read_value<SecretBytes>(*core::json::parse("5"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "invalid type: integer `5`, expected a string");
}

}  // namespace
}  // namespace quillet::crypto
