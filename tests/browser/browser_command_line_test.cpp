#include "browser/browser_command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillet::browser {
namespace {

const std::vector<std::string> standard_flags = {
    "--disable-background-networking",
    "--enable-features=NetworkService,NetworkServiceInProcess",
    "--disable-background-timer-throttling",
    "--disable-backgrounding-occluded-windows",
    "--disable-breakpad",
    "--disable-client-side-phishing-detection",
    "--disable-component-extensions-with-background-pages",
    "--disable-default-apps",
    "--disable-dev-shm-usage",
    "--disable-extensions",
    "--disable-features=TranslateUI",
    "--disable-hang-monitor",
    "--disable-ipc-flooding-protection",
    "--disable-popup-blocking",
    "--disable-prompt-on-repost",
    "--disable-renderer-backgrounding",
    "--disable-sync",
    "--force-color-profile=srgb",
    "--metrics-recording-only",
    "--no-first-run",
    "--enable-automation",
    "--password-store=basic",
    "--use-mock-keychain",
    "--enable-blink-features=IdleDetection",
    "--lang=en_US",
};

std::vector<std::string> with(std::vector<std::string> tail) {
  std::vector<std::string> all = standard_flags;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

TEST(BrowserCommandLine, StandardFlagsThenPortProfileSizeAndHeadless) {
  EXPECT_EQ(
      browser_arguments({.profile_dir = "/home/u/.cache/quillet/browser-profile",
                         .width = 1280,
                         .height = 800,
                         .headless = true}),
      with({"--remote-debugging-port=0", "--user-data-dir=/home/u/.cache/quillet/browser-profile",
            "--window-size=1280,800", "--headless", "--hide-scrollbars", "--mute-audio"}));
  EXPECT_EQ(browser_arguments({.profile_dir = "/p", .width = 0, .height = 0, .headless = false}),
            with({"--remote-debugging-port=0", "--user-data-dir=/p", "--window-size=0,0"}));
  EXPECT_EQ(browser_arguments({.profile_dir = "/p",
                               .width = 4294967295u,
                               .height = 1,
                               .headless = false,
                               .extra_flags = {"--no-sandbox", "--disable-gpu"}}),
            with({"--remote-debugging-port=0", "--user-data-dir=/p", "--window-size=4294967295,1",
                  "--no-sandbox", "--disable-gpu"}));
}

}  // namespace
}  // namespace quillet::browser
