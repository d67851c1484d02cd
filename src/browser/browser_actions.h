// The sixteen browser actions, run one at a time against the run's page. Each
// succeeds or fails with one error text ("Element not found '{selector}': ...",
// "Click failed: ...", ...); values they read are stored in the result's
// extracted_data under their store_as names, and each screenshot's path is
// appended to the result's screenshots.
#pragma once

#include <filesystem>

#include "browser/automation_result.h"
#include "browser/devtools_page.h"
#include "core/clock.h"
#include "core/result.h"
#include "storage/browser_action.h"

namespace quillet::browser {

// Where screenshots without a path go: the data folder's "screenshots"
// folder, named after the UTC time on `clock` when the action starts.
struct ActionContext {
  std::filesystem::path data_dir;
  core::Clock& clock;
};

core::Status execute_browser_action(DevToolsPage& page, const storage::BrowserAction& action,
                                    AutomationResult& result, const ActionContext& context);

}  // namespace quillet::browser
