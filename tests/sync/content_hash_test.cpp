#include "sync/content_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::sync {
namespace {

TEST(ContentHash, MatchesTheCheckValuesAndCoversEveryTailLength) {
  struct Case {
    std::string content;
    std::string hash;
  };
  const Case cases[] = {{"", "bd60acb658c79e45"}, {"abc", "4aa3e4b34416e6c9"}};
  for (const Case& c : cases) EXPECT_EQ(local_file_hash(c.content), c.hash) << c.content;

  // Every length of the last block gives a distinct, well-formed hash.
  std::string content;
  std::string previous;
  for (int length = 0; length < 20; ++length) {
    const std::string hash = local_file_hash(content);
    EXPECT_EQ(hash.size(), 16u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(hash, previous);
    previous = hash;
    content.push_back(static_cast<char>(length == 5 ? '\0' : 'a' + length));
  }
}

}  // namespace
}  // namespace quillet::sync
