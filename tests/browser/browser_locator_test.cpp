/*
 * Checks how locate_browser chooses a path: a configured one is returned without a look at the
 * disk, otherwise the first candidate that exists wins, and nothing is returned when none does.
 * The order of the list is therefore the order of preference, which the last test checks for the
 * built-in list.
 */
#include "browser/browser_locator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace quillet::browser {
namespace {

namespace fs = std::filesystem;

TEST(BrowserLocator, AConfiguredPathIsUsedAsItIs) {
  const std::vector<std::string> candidates = {"/bin/sh"};
  EXPECT_EQ(locate_browser(std::string("/no/such/chrome"), candidates), "/no/such/chrome");
  // An empty string still counts as configured, so /bin/sh is not tried; only nullopt leads to the
  // candidates.
  EXPECT_EQ(locate_browser(std::string(""), candidates), "");
  EXPECT_EQ(locate_browser(std::nullopt, candidates), "/bin/sh");
}

TEST(BrowserLocator, TheFirstCandidateThatExistsWinsFolderOrFile) {
  testing_support::TempDir dir;
  const auto path = [&](const char* name) { return (dir.path() / name).string(); };
  // Opening the stream is what creates the empty file.
  std::ofstream(path("edge")) << "";
  fs::create_directory(path("chromium"));
  EXPECT_EQ(locate_browser(std::nullopt, {path("chrome"), path("chromium"), path("edge")}),
            path("chromium"));
  EXPECT_EQ(locate_browser(std::nullopt, {path("chrome"), path("edge"), path("chromium")}),
            path("edge"));
  EXPECT_EQ(locate_browser(std::nullopt, {path("chrome"), path("other")}), std::nullopt);
  EXPECT_EQ(locate_browser(std::nullopt, {}), std::nullopt);
}

TEST(BrowserLocator, TheUsualExecutablesPreferTheRealChromiumToItsWrapper) {
  const auto& usual = usual_browser_executables();
  ASSERT_EQ(usual.size(), 7u);
  EXPECT_EQ(usual.front(), "/usr/bin/google-chrome-stable");
  const auto real = std::find(usual.begin(), usual.end(), "/usr/lib/chromium/chromium");
  const auto wrapper = std::find(usual.begin(), usual.end(), "/usr/bin/chromium");
  // If the real path were missing, find would give end(), which is not less than any position, and
  // this would fail.
  EXPECT_LT(real, wrapper);
}

}  // namespace
}  // namespace quillet::browser
