// The updater as the pages reach it through the bridge ("shell:updater.check"
// and "shell:updater.download_and_install"). Both run on a worker, never on the
// main thread. check answers {"version", "notes", "pub_date"} or null when the
// program is up to date; download_and_install checks again, then downloads,
// verifies and installs the offer, sending "updater-progress" events to the
// calling window while it downloads:
//   {"event":"Started","data":{"contentLength":N}}  (0 when not given)
//   {"event":"Progress","data":{"chunkLength":N}}
//   {"event":"Finished"}
// and answers null once installed, or fails with the error's text ("No update
// is available" when the manifest offers none any more).
#pragma once

#include <memory>

#include "core/executor.h"
#include "shell/app_handle.h"
#include "shell/bridge/builtins.h"
#include "shell/updater/updater.h"

namespace quillet::shell::updater {

class UpdaterService {
 public:
  UpdaterService(std::shared_ptr<const Updater> updater, core::Executor& executor);

  // The application whose windows get the progress events; set once the shell
  // exists.
  void attach(std::weak_ptr<AppHandle> app);
  // Runs the command for the window; the answer comes from a worker.
  void run(std::string_view command, std::string_view window, bridge::BuiltinAnswer answer);

 private:
  std::shared_ptr<const Updater> updater_;
  core::Executor& executor_;
  std::shared_ptr<std::weak_ptr<AppHandle>> app_ = std::make_shared<std::weak_ptr<AppHandle>>();
};

// The bridge's updater entry, running the service.
bridge::BuiltinServices with_updater(bridge::BuiltinServices services,
                                     std::shared_ptr<UpdaterService> service);

}  // namespace quillet::shell::updater
