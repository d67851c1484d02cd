// The hook thread's start-up check for the Java Access Bridge: on Windows,
// whether its 64-bit and 32-bit libraries are installed (existence only;
// nothing is loaded), written as "[JAB] " and "[KeyboardHook] " lines; on
// another system one line that it has no such bridge.
#pragma once

#include <string_view>

#include "platform/programs.h"

namespace quillet::keyboard {

inline constexpr std::string_view kAccessBridge64Path =
    "C:\\Windows\\System32\\WindowsAccessBridge-64.dll";
inline constexpr std::string_view kAccessBridge32Path =
    "C:\\Windows\\SysWOW64\\WindowsAccessBridge-32.dll";

// Whether the program runs where the bridge exists.
#ifdef _WIN32
inline constexpr bool kBridgeSystem = true;
#else
inline constexpr bool kBridgeSystem = false;
#endif

void report_access_bridge(platform::Programs& programs, bool bridge_system = kBridgeSystem);

}  // namespace quillet::keyboard
