// The application information that the about page shows.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace quillet::commands {

class PlatformInfo;

// AppInfo: `version`, `architecture` ("64-bit"), `platform` (the Linux
// distribution; else "Windows 10", "Windows 11" or "Unknown"), `windows_build`
// (number or null),
// `is_windows_11` and `typing_active` (whether the program sees the user's
// typing), in this order.
nlohmann::ordered_json app_info(PlatformInfo& platform, bool typing_active);

}  // namespace quillet::commands
