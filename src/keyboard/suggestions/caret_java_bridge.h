// The caret of a Java application through the Java Access Bridge: loading the
// bridge once, and asking it for the focused component's caret or bounds.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "platform/geometry.h"
#include "platform/java_access_bridge.h"

namespace quillet::keyboard {

// A class name of a Java application's window or element: it holds "javax.",
// "sun." or "java.", or begins with "SunAwt".
bool is_java_class_name(std::string_view class_name);

// A foreground window worth asking the bridge about: its class name begins
// with "SunAwt" or holds "javax.swing" or "java.awt".
bool is_java_window_class(std::string_view class_name);

// Loads the bridge library, starts it (Windows_run, then 100 ms for it to come
// up) and finds every entry point the caret needs. None when any step fails;
// each step writes its "[JAB] " line.
std::shared_ptr<platform::JavaBridgeLibrary> load_java_bridge(platform::JavaAccessBridge& bridge,
                                                              core::Clock& clock);

// The point below the focused component's caret (or its left edge, from its
// bounds when it shows no caret) in a window the bridge knows; none when it
// cannot tell. Every context it obtains is released.
std::optional<platform::Point> java_bridge_caret(platform::JavaBridgeLibrary& bridge,
                                                 platform::WindowHandle window);

}  // namespace quillet::keyboard
