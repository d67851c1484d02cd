// The system the program runs on, detected once per process: on Linux the
// distribution (as its os-release file names it) and the kernel's release; on
// Windows the version, told by the build number that the registry keeps, read
// through the registry query tool.
//
// On Linux the registry is not asked: the Windows version is Unknown and
// there is no build number. The detection runs on the first thread that asks;
// others asking meanwhile wait for it. Its first run writes the "[Platform] "
// lines.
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

struct LinuxSystem {
  std::string distribution;
  std::string kernel;
  friend bool operator==(const LinuxSystem&, const LinuxSystem&) = default;
};

// The distribution's name in an os-release file: PRETTY_NAME, else NAME with
// VERSION; the value's quotes and backslash escapes undone. None when the text
// names none.
std::optional<std::string> os_release_name(std::string_view os_release);

// The Linux system this runs on; none on another system.
using LinuxQuery = std::function<std::optional<LinuxSystem>()>;

// On Linux: the name in /etc/os-release (or /usr/lib/os-release; the
// kernel's own name, "Linux", when neither names one) and uname's release.
// Nothing elsewhere.
LinuxQuery linux_query();

class PlatformInfo {
 public:
  explicit PlatformInfo(RegistryQuery query, LinuxQuery linux_system = {});
  PlatformInfo(const PlatformInfo&) = delete;
  PlatformInfo& operator=(const PlatformInfo&) = delete;

  WindowsVersion windows_version();
  std::optional<std::uint32_t> windows_build_number();
  std::optional<LinuxSystem> linux_system();
  // The system's name for the pages: the distribution on Linux, else "Windows
  // 10", "Windows 11" or "Unknown".
  std::string platform_name();
  // What the start line says the program runs on: on Linux "<distribution>,
  // kernel: <release>", else "<version>, build: Some(<n>)" or "..., build: None".
  std::string running_on();

 private:
  void detect();

  RegistryQuery query_;
  LinuxQuery linux_query_;
  std::once_flag detected_;
  WindowsVersion version_ = WindowsVersion::Unknown;
  std::optional<std::uint32_t> build_;
  std::optional<LinuxSystem> linux_;
};

}  // namespace quillet::commands
