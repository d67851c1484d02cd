// Keys typed quickly after the key that fires an expansion: the program holds
// them until the expanded text is in the window and then sends them on, so
// they come after it whatever the gap between keys.
#include <gtest/gtest.h>

#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

class X11TypingOrderTest : public X11QuilletTest, public ::testing::WithParamInterface<int> {};

TEST_P(X11TypingOrderTest, KeysTypedDuringAnExpansionComeAfterTheExpandedText) {
  quillet_.add_snippet("btw", "by the way");
  start();
  type("hello btw xyz", GetParam());
  EXPECT_EQ(client_->wait_for_text("hello by the wayxyz"), "hello by the wayxyz");
  type(" btw\tok", GetParam());
  EXPECT_EQ(client_->wait_for_text("hello by the wayxyz by the wayok"),
            "hello by the wayxyz by the wayok");
}

INSTANTIATE_TEST_SUITE_P(TypingGaps, X11TypingOrderTest, ::testing::Values(12, 30, 60),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

}  // namespace
}  // namespace quillet::testing_support
