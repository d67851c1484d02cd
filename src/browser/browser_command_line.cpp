/*
 * Builds the argument list by copying a fixed flag table and appending what depends on the
 * options. It checks nothing and touches no file, so the caller has to make the profile folder
 * ready.
 */
#include "browser/browser_command_line.h"

#include <array>
#include <string_view>

namespace quillet::browser {
namespace {

// The size has to match the list: with a larger number the array would end in empty strings, which
// would be passed on as arguments.
constexpr std::array<std::string_view, 25> automation_flags = {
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

}  // namespace

std::vector<std::string> browser_arguments(const CommandLineOptions& options) {
  std::vector<std::string> arguments(automation_flags.begin(), automation_flags.end());
  // The pipe mode works only if the browser is started with the two pipe descriptors that
  // BrowserProcess::start hands it.
  arguments.emplace_back("--remote-debugging-pipe");
  arguments.push_back("--user-data-dir=" + options.profile_dir.string());
  // A width of 1280 and a height of 720 give --window-size=1280,720.
  arguments.push_back("--window-size=" + std::to_string(options.width) + "," +
                      std::to_string(options.height));
  if (options.headless) {
    arguments.emplace_back("--headless");
    arguments.emplace_back("--hide-scrollbars");
    arguments.emplace_back("--mute-audio");
  }
  arguments.insert(arguments.end(), options.extra_flags.begin(), options.extra_flags.end());
  return arguments;
}

}  // namespace quillet::browser
