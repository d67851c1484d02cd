// Keys typed quickly after the key that fires an expansion: the program holds
// them until the expanded text is in the window and then sends them on, so
// they come after it whatever the gap between keys.
#include <gtest/gtest.h>

#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

// Under each window manager (mutter's clipboard manager fetches every new
// clipboard at once), at each gap between keys.
using X11TypingOrderTest = X11ManagedTest<std::tuple<WindowManager, int>>;

TEST_P(X11TypingOrderTest, KeysTypedDuringAnExpansionComeAfterTheExpandedText) {
  quillet_.add_snippet("btw", "by the way");
  start();
  type("hello btw xyz", std::get<1>(GetParam()));
  EXPECT_EQ(client_->wait_for_text("hello by the wayxyz"), "hello by the wayxyz");
  type(" btw\tok", std::get<1>(GetParam()));
  EXPECT_EQ(client_->wait_for_text("hello by the wayxyz by the wayok"),
            "hello by the wayxyz by the wayok");
}

INSTANTIATE_TEST_SUITE_P(TypingGaps, X11TypingOrderTest,
                         ::testing::Combine(::testing::ValuesIn(kDesktopManagers),
                                            ::testing::Values(12, 30, 60)),
                         [](const auto& info) {
                           return std::string(manager_name(std::get<0>(info.param))) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "ms";
                         });

}  // namespace
}  // namespace quillet::testing_support
