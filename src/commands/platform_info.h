// Which Windows the program runs on, told by the build number that the
// registry keeps, read once per process through the registry query tool.
//
// On a system without that tool (Linux) the runner finds nothing: the version
// is Unknown and there is no build number. The detection runs on the first
// thread that asks; others asking meanwhile wait for it. Its first run writes
// the "[Platform] " lines.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::platform {
class Processes;
}

namespace quillet::commands {

enum class WindowsVersion { Windows10, Windows11, Unknown };

// "Windows10", "Windows11", "Unknown".
std::string_view windows_version_name(WindowsVersion version);
// "Windows 10", "Windows 11", "Unknown".
std::string_view windows_platform_name(WindowsVersion version);

// Windows11 from build 22000 on, Windows10 below, Unknown without a build.
WindowsVersion version_for_build(std::optional<std::uint32_t> build);

// The build number in the query tool's output: the first line holding
// "CurrentBuildNumber" whose last blank-separated word is an unsigned 32-bit
// decimal number. Bytes that are not UTF-8 are read as U+FFFD.
std::optional<std::uint32_t> parse_build_number(std::string_view query_output);

// Runs the registry query; its standard output, or none when the tool cannot
// be started (or does not exist on this system).
using RegistryQuery = std::function<std::optional<std::string>()>;

// The query through the registry tool "reg" on Windows; nothing elsewhere.
RegistryQuery registry_query(platform::Processes& processes);

class PlatformInfo {
 public:
  explicit PlatformInfo(RegistryQuery query);
  PlatformInfo(const PlatformInfo&) = delete;
  PlatformInfo& operator=(const PlatformInfo&) = delete;

  WindowsVersion windows_version();
  std::optional<std::uint32_t> windows_build_number();

 private:
  void detect();

  RegistryQuery query_;
  std::once_flag detected_;
  WindowsVersion version_ = WindowsVersion::Unknown;
  std::optional<std::uint32_t> build_;
};

}  // namespace quillet::commands
