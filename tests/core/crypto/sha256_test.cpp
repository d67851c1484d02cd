/*
 * Checks the SHA-256 digests of the empty text and of "abc" against the published values, compared
 * as lower-case hex.
 */
#include "core/crypto/sha256.h"

#include <gtest/gtest.h>

#include "core/crypto/support/hex.h"

namespace quillet::crypto {
namespace {

using testing::to_hex;

TEST(Sha256, FipsVectors) {
  EXPECT_EQ(to_hex(sha256(bytes_of(""))),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(sha256(bytes_of("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace quillet::crypto
