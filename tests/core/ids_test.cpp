#include "core/ids.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "core/random.h"

namespace quillet::core {
namespace {

TEST(Ids, UuidToStringIsLowerCaseGroups) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x10 * i + i);
  EXPECT_EQ(uuid_to_string(bytes), "00112233-4455-6677-8899-aabbccddeeff");
}

void expect_v4_shape(const std::string& id) {
  ASSERT_EQ(id.size(), 36u) << id;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(id[i], '-') << id;
    } else {
      EXPECT_TRUE((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f')) << id;
    }
  }
  EXPECT_EQ(id[14], '4') << id;
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
}

TEST(Ids, NewIdsHaveTheVersion4Shape) {
  SystemRandom system;
  SeededRandom seeded(7);
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string a = new_uuid_v4(system);
    const std::string b = new_uuid_v4(seeded);
    expect_v4_shape(a);
    expect_v4_shape(b);
    seen.insert(a);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Ids, SeededRandomRepeatsForTheSameSeed) {
  SeededRandom a(42);
  SeededRandom b(42);
  SeededRandom c(43);
  const std::string first = new_uuid_v4(a);
  EXPECT_EQ(first, new_uuid_v4(b));
  EXPECT_NE(first, new_uuid_v4(c));
  EXPECT_NE(first, new_uuid_v4(a));
}

}  // namespace
}  // namespace quillet::core
