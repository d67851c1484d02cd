/*
 * Checks the settings built into the program by their form and not their exact text, except for
 * the three timeouts, which are fixed.
 */
#include "auth/cloud_settings.h"

#include <gtest/gtest.h>

namespace quillet::account {
namespace {

TEST(CloudSettings, TheBuildsValuesHaveTheirForm) {
  const CloudSettings settings = build_cloud_settings();
  // Empty when the build names no cloud service.
  EXPECT_TRUE(settings.base_url.empty() || settings.base_url.starts_with("https://"))
      << settings.base_url;
  EXPECT_FALSE(settings.base_url.ends_with("/"));
  ASSERT_EQ(settings.credential_salt.size(), 24u);
  // Space to tilde is printable ASCII; bytes from 0x80 up fail whether char is signed or not.
  for (char c : settings.credential_salt) EXPECT_TRUE(c >= ' ' && c <= '~');
  EXPECT_EQ(settings.account_timeout, std::chrono::seconds(30));
  EXPECT_EQ(settings.storage_timeout, std::chrono::seconds(60));
  EXPECT_EQ(settings.check_timeout, std::chrono::seconds(10));
}

}  // namespace
}  // namespace quillet::account
