// The Java Access Bridge as plain data: loading the bridge library, finding its
// entry points, and the focus, context information, caret and release calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "platform/window_system.h"

namespace quillet::platform {

struct JavaContext {
  bool result = false;  // the call's own answer
  std::int32_t vm_id = 0;
  std::int64_t context = 0;
};

// AccessibleContextInfo fields the caret locator reads.
struct JavaContextInfo {
  std::u16string role{};  // as the fixed-size field holds it, trailing zeros included
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool accessible_text = false;
};

struct JavaTextRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A loaded bridge library; unloaded when the last reference goes.
class JavaBridgeLibrary {
 public:
  virtual ~JavaBridgeLibrary() = default;

  // GetProcAddress of an entry point: "Windows_run", "isJavaWindow",
  // "getAccessibleContextWithFocus", "getAccessibleContextInfo", "getCaretLocation",
  // "releaseJavaObject". Calls below need their entry point found first.
  virtual SysStatus find(std::string_view entry_point) = 0;

  virtual void windows_run() = 0;
  virtual bool is_java_window(WindowHandle window) = 0;
  virtual JavaContext context_with_focus(WindowHandle window) = 0;
  virtual std::optional<JavaContextInfo> context_info(std::int32_t vm_id, std::int64_t context) = 0;
  virtual std::optional<JavaTextRect> caret_location(std::int32_t vm_id, std::int64_t context,
                                                     std::int32_t index) = 0;
  virtual void release_java_object(std::int32_t vm_id, std::int64_t context) = 0;
};

class JavaAccessBridge {
 public:
  virtual ~JavaAccessBridge() = default;

  // Loads the 64-bit bridge library ("WindowsAccessBridge-64.dll") from the system
  // folder only, never through the DLL search path (a copy planted beside the
  // program or in the working folder is not loaded), with critical-error dialogs off.
  virtual SysResult<std::shared_ptr<JavaBridgeLibrary>> load() = 0;
};

}  // namespace quillet::platform
