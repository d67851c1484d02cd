/*
 * Runs one configured browser session and turns its failures into the result's error text, except
 * a failed start page, which is only logged. Control passes through gates in order: find the
 * executable, prepare the profile folder, see that no other browser holds it, launch, open a page;
 * a failure there returns before an action has run. From then on the actions share one page and
 * one result, so what was gathered before a failing action is kept. A mutex common to all callers
 * is held throughout, and run_browser_automation wraps the run to catch exceptions as well.
 */
#include "browser/automation.h"

#include <fmt/format.h>

#include <exception>
#include <mutex>

#include "browser/browser_actions.h"
#include "browser/browser_command_line.h"
#include "browser/browser_locator.h"
#include "browser/devtools_browser.h"
#include "browser/profile_folder.h"
#include "core/log.h"
#include "storage/data_dir.h"

namespace quillet::browser {
namespace {

// One browser on the profile folder at a time: a second browser on the same
// profile would exit at once.
std::mutex& run_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The page starts blank and then loads the start address, so that the wait
// follows that one navigation; an empty address leaves it blank.
core::Status open_start_page(DevToolsPage& page, const std::string& url) {
  if (url.empty()) return {};
  if (auto started = page.navigate(url); !started) return started;
  return page.wait_for_navigation();
}

}  // namespace

AutomationEnvironment AutomationEnvironment::for_user() {
  AutomationEnvironment environment;
  environment.candidates = usual_browser_executables();
  environment.profile_dir = user_profile_folder();
  environment.data_dir = storage::data_dir();
  return environment;
}

AutomationResult run_automation(storage::BrowserConfig config,
                                const AutomationEnvironment& environment, core::Clock& clock) {
  // Declared first and so destroyed last: on early returns too, the browser is gone before the
  // next run may touch the profile folder.
  std::lock_guard serial(run_mutex());
  AutomationResult result;

  const auto executable = locate_browser(config.chrome_path, environment.candidates);
  if (!executable) {
    result.error = "Chrome/Chromium not found. Please install Chrome or specify a custom path.";
    return result;
  }
  if (auto prepared = prepare_profile_folder(environment.profile_dir); !prepared) {
    result.error = "Failed to build browser config: " + prepared.error().text();
    return result;
  }
  if (const auto holder = profile_folder_holder(environment.profile_dir)) {
    result.error = fmt::format(
        "Failed to launch browser: the profile folder {} is in use by another browser (process "
        "{}); end that browser and try again",
        environment.profile_dir.string(), *holder);
    return result;
  }
  LaunchSettings settings;
  settings.executable = *executable;
  settings.arguments = browser_arguments({.profile_dir = environment.profile_dir,
                                          .width = config.width,
                                          .height = config.height,
                                          .headless = config.headless,
                                          .extra_flags = environment.extra_flags});
  settings.launch_timeout = environment.launch_timeout;
  settings.request_timeout = environment.request_timeout;

  auto browser = DevToolsBrowser::launch(settings);
  if (!browser) {
    result.error = "Failed to launch browser: " + browser.error().text();
    return result;
  }
  auto page = (*browser)->new_page();
  if (!page) {
    result.error = "Failed to create page: " + page.error().text();
    (void)(*browser)->close();
    return result;
  }
  // A start page that fails to load does not end the run: the actions may navigate elsewhere, and
  // those that need the page report their own errors.
  if (auto loaded = open_start_page(**page, config.start_url); !loaded) {
    core::log_err(core::LogTag::none,
                  "Warning: Initial navigation wait failed: " + loaded.error().text());
  }

  const ActionContext context{environment.data_dir, clock};
  for (std::size_t i = 0; i < config.actions.size(); ++i) {
    // Errors count actions from 1: when the third fails, i is 2, the text begins "Action 3 failed:
    // ", and the fourth is not run.
    if (auto done = execute_browser_action(**page, config.actions[i], result, context); !done) {
      result.error = fmt::format("Action {} failed: {}", i + 1, done.error().text());
      break;
    }
  }
  // The close request is made after a failed action too, and its outcome does not affect success.
  if (config.close_after) (void)(*browser)->close();
  result.success = !result.error.has_value();
  page->reset();     // the page before the browser it belongs to
  browser->reset();  // ends the browser process, also without a close request
  return result;
}

AutomationResult run_browser_automation(storage::BrowserConfig config,
                                        const AutomationEnvironment& environment,
                                        core::Clock& clock) {
  // Unwinding destroys the page before the browser, the reverse of their declaration, and then
  // frees the mutex. What the run had gathered is lost, since the result made here is a fresh one.
  try {
    return run_automation(std::move(config), environment, clock);
  } catch (const std::exception&) {
    AutomationResult result;
    result.error = "Thread panicked";
    return result;
  }
}

}  // namespace quillet::browser
