/*
 * Checks that secret containers zero their memory before giving it back and print a placeholder in
 * place of their content. The probe must be created before the secrets, since it sees only
 * allocations made while it is the default resource. The inner scopes end the secrets' lives while
 * the probe is still there to be asked.
 */
#include "core/crypto/secret.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/crypto/support/freed_memory_probe.h"

namespace quillet::crypto {
namespace {

using testing::FreedMemoryProbe;

TEST(Secret, MemoryIsZeroedBeforeItIsFreed) {
  FreedMemoryProbe probe;
  {
    auto password = SecretBytes::from_text("master password");
    auto key = SecretKey(std::array<std::uint8_t, 32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto copy = key.clone();
    auto other = SecretBytes::from_text("replaced by a move");
    other = std::move(password);  // frees the old bytes of `other`
    EXPECT_EQ(other.text(), "master password");
    // One block so far: the move handed over the buffer of `password` without a copy.
    EXPECT_EQ(probe.freed().size(), 1u);
    const SecretBytes copy_of_other = other;
    EXPECT_EQ(copy_of_other, other);
  }
  // The fifth block comes from `copy_of_other`; at the end of the scope it is freed along with
  // those of `other`, `key` and `copy`. The moved-from `password` has none left.
  ASSERT_EQ(probe.freed().size(), 5u);
  EXPECT_EQ(probe.live_blocks(), 0u);
  for (const auto& block : probe.freed()) {
    EXPECT_TRUE(block.zeroed) << "block of " << block.size << " bytes";
  }
}

TEST(Secret, GrowingByAppendLeavesNoCopyBehind) {
  FreedMemoryProbe probe;
  {
    SecretBytes reply;
    reply.append(bytes_of("{\"session_token\":"));
    reply.append(bytes_of("\"a token that is long enough to make the buffer grow\"}"));
    EXPECT_EQ(reply.text(),
              "{\"session_token\":\"a token that is long enough to make the buffer grow\"}");
  }
  EXPECT_EQ(probe.live_blocks(), 0u);
  // How often the buffer grows is left open; what counts is that each outgrown block was zeroed
  // too.
  for (const auto& block : probe.freed()) {
    EXPECT_TRUE(block.zeroed) << "block of " << block.size << " bytes";
  }
}

TEST(Secret, WipeZeroesInPlace) {
  FreedMemoryProbe probe;
  {
    auto secret = SecretBytes::from_text("abc");
    secret.wipe();
    EXPECT_TRUE(secret.empty());
  }
  ASSERT_EQ(probe.freed().size(), 1u);
  EXPECT_TRUE(probe.freed()[0].zeroed);
}

TEST(Secret, PrintsNoContent) {
  const auto secret = SecretBytes::from_text("hunter2");
  // The byte 0x41 is a printable "A", so leaked content would show in the output.
  const auto key = SecretKey(std::array<std::uint8_t, 32>{0x41});
  std::ostringstream out;
  out << secret << ' ' << key;
  EXPECT_EQ(out.str(), "<secret> <secret>");
  // GoogleTest prints values this way in failure messages, so a failing comparison must not reveal
  // a secret either.
  EXPECT_EQ(::testing::PrintToString(secret), "<secret>");
  EXPECT_EQ(::testing::PrintToString(key), "<secret>");
}

}  // namespace
}  // namespace quillet::crypto
