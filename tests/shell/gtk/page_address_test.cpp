/*
 * Checks how a page's address is built from its file name and window label, and which addresses
 * count as the app's own.
 */
#include "shell/gtk/page_address.h"

#include <gtest/gtest.h>

namespace quillet::shell::gtk {
namespace {

TEST(PageAddress, NamesThePageAndItsWindow) {
  EXPECT_EQ(page_address("index.html", "main"), "quillet://app/index.html?label=main");
}

TEST(PageAddress, OnlyTheAppsOwnOriginIsTheApp) {
  const std::pair<const char*, bool> cases[] = {
      {"quillet://app/index.html?label=main", true},
      {"quillet://app/assets/shared-1a2b.js", true},
      {"quillet://app", true},
      {"quillet://app?x", true},
      {"quillet://app#top", true},
      {"quillet://app.example.com/index.html", false},
      {"quillet://app@evil.example/", false},
      {"quillet://app:8080/", false},
      {"quillet://other/index.html", false},
      {"https://app/index.html", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [address, app] : cases) EXPECT_EQ(is_app_address(address), app) << address;
}

}  // namespace
}  // namespace quillet::shell::gtk
