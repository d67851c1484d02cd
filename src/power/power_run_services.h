// What a power snippet run reaches: the desktop it types into, the clock its
// pauses sleep on, the store whose use count it raises, the application (the
// suggestion popup), and where its browser steps run. All must outlive the
// runs.
#pragma once

#include <memory>

#include "browser/automation.h"
#include "core/clock.h"
#include "platform/desktop.h"
#include "shell/app_handle.h"
#include "storage/storage.h"

namespace quillet::power {

struct PowerRunServices {
  platform::Desktop& desktop;
  core::Clock& clock;
  storage::Storage& storage;
  std::shared_ptr<shell::AppHandle> app;
  browser::AutomationEnvironment browser;
};

}  // namespace quillet::power
