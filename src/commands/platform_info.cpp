/*
 * Works out which system the program runs on and words the answer for the pages and the log.
 * detect() asks linux_query_ first; when that yields nothing, the registry tool's output goes
 * through parse_build_number and version_for_build. The findings land in linux_, version_ and
 * build_, which the public getters read after std::call_once has seen to the detection. The text
 * parsers keep no state and touch no system call, so they give the same answer on any platform.
 */
#include "commands/platform_info.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/log.h"
#include "core/unicode.h"
#include "platform/processes.h"

namespace quillet::commands {
namespace {

// Digits only, with an optional leading '+', within 32 bits.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps the value within 32 bits before the next multiplication, so a
    // long text cannot overflow the 64-bit sum; "4294967296" is refused at its last digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The last run of characters that are not white space.
std::string_view last_word(std::string_view line) {
  std::size_t word_start = 0;
  std::size_t word_end = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < line.size();) {
    const core::Scalar scalar = *core::scalar_at(line, pos);
    const bool space = core::is_white_space(scalar.value);
    if (!space && !in_word) word_start = pos;
    // Trailing blanks do not move word_end, so "REG_SZ  22631  " gives "22631"; a blank line
    // leaves both ends at 0 and gives an empty view, which read_u32 refuses.
    if (!space) word_end = pos + scalar.length;
    in_word = !space;
    pos += scalar.length;
  }
  return line.substr(word_start, word_end - word_start);
}

// An os-release value: a quoted one without its quotes, with the escapes of
// double quotes undone.
std::string os_release_value(std::string_view raw) {
  // Two characters are required so that a lone quote is not taken for both ends. Between single
  // quotes a backslash is an ordinary character and stays.
  if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
    return std::string(raw.substr(1, raw.size() - 2));
  }
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::string(raw);
  raw = raw.substr(1, raw.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    value += raw[i];
  }
  return value;
}

}  // namespace

std::string_view windows_version_name(WindowsVersion version) {
  // The enum's value is the index, so the order must follow WindowsVersion; a new enumerator needs
  // its entry here and in windows_platform_name, or the read runs past the array.
  constexpr std::string_view names[] = {"Windows10", "Windows11", "Unknown"};
  return names[static_cast<std::size_t>(version)];
}

std::string_view windows_platform_name(WindowsVersion version) {
  constexpr std::string_view names[] = {"Windows 10", "Windows 11", "Unknown"};
  return names[static_cast<std::size_t>(version)];
}

WindowsVersion version_for_build(std::optional<std::uint32_t> build) {
  if (!build) return WindowsVersion::Unknown;
  return *build > 21999 ? WindowsVersion::Windows11 : WindowsVersion::Windows10;
}

std::optional<std::uint32_t> parse_build_number(std::string_view query_output) {
  while (!query_output.empty()) {
    const std::size_t end = query_output.find('\n');
    const std::string_view line = query_output.substr(0, end);
    // The line is cut off before it is tested, so the continue below cannot meet the same line
    // again.
    query_output.remove_prefix(end == std::string_view::npos ? query_output.size() : end + 1);
    if (line.find("CurrentBuildNumber") == std::string_view::npos) continue;
    // A matching line without a number does not end the search. "CurrentBuildNumber  REG_SZ
    // 22631" gives 22631.
    if (std::optional<std::uint32_t> build = read_u32(last_word(line))) return build;
  }
  return std::nullopt;
}

RegistryQuery registry_query(platform::Processes& processes) {
#ifdef _WIN32
  // The returned function holds a reference, so processes must outlive it.
  return [&processes]() -> std::optional<std::string> {
    const std::vector<std::string> args{"query",
                                        R"(HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion)",
                                        "/v", "CurrentBuildNumber"};
    platform::SysResult<platform::CapturedOutput> output = processes.run_captured("reg", args);
    if (!output) return std::nullopt;
    return std::move(output).value().out;
  };
#else
  (void)processes;
  return []() -> std::optional<std::string> { return std::nullopt; };
#endif
}

std::optional<std::string> os_release_name(std::string_view os_release) {
  std::optional<std::string> pretty;
  std::optional<std::string> name;
  std::optional<std::string> version;
  while (!os_release.empty()) {
    const std::size_t end = os_release.find('\n');
    std::string_view line = os_release.substr(0, end);
    os_release.remove_prefix(end == std::string_view::npos ? os_release.size() : end + 1);
    // With a carriage return left at the end, the closing quote would not be the last character
    // and os_release_value would keep both quotes.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    std::string value = os_release_value(line.substr(equals + 1));
    // An empty value counts as absent, so PRETTY_NAME="" still falls back to NAME.
    if (value.empty()) continue;
    if (key == "PRETTY_NAME") pretty = std::move(value);
    if (key == "NAME") name = std::move(value);
    if (key == "VERSION") version = std::move(value);
  }
  if (pretty) return pretty;
  if (name && version) return *name + " " + *version;
  return name;
}

LinuxQuery linux_query() {
#ifdef _WIN32
  return []() -> std::optional<LinuxSystem> { return std::nullopt; };
#else
  return []() -> std::optional<LinuxSystem> {
    utsname system{};
    if (::uname(&system) != 0) return std::nullopt;
    // This branch is built for any system but Windows, so until a file gives a name, sysname
    // stands in for the distribution.
    LinuxSystem linux_system{system.sysname, system.release};
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
      core::Result<std::string> text = core::read_file(file);
      if (!text) continue;
      if (std::optional<std::string> name = os_release_name(*text)) {
        linux_system.distribution = std::move(*name);
        break;
      }
    }
    return linux_system;
  };
#endif
}

PlatformInfo::PlatformInfo(RegistryQuery query, LinuxQuery linux_system)
    : query_(std::move(query)), linux_query_(std::move(linux_system)) {}

void PlatformInfo::detect() {
  // The constructor's default leaves linux_query_ empty, and calling an empty std::function
  // throws. query_ gets no such test, so it must be callable whenever no Linux system is found.
  if (linux_query_) linux_ = linux_query_();
  if (linux_) {
    core::log_out(core::LogTag::platform,
                  "Detected Linux kernel: " + core::escaped_for_log(linux_->kernel));
    core::log_out(core::LogTag::platform,
                  "Linux distribution detected: " + core::escaped_for_log(linux_->distribution));
    return;
  }
  std::optional<std::uint32_t> build;
  if (std::optional<std::string> output = query_()) build = parse_build_number(*output);
  if (build) {
    core::log_out(core::LogTag::platform,
                  "Detected Windows build from registry: " + std::to_string(*build));
  }
  version_ = version_for_build(build);
  core::log_out(core::LogTag::platform,
                "Windows version detected: " + std::string(windows_version_name(version_)));
  build_ = build;
}

WindowsVersion PlatformInfo::windows_version() {
  // The getters share one flag, so whichever comes first runs detect() and the fields stay
  // unchanged afterwards, which lets them be read without a lock. If detect() throws, the flag
  // stays unset and the next call tries again.
  std::call_once(detected_, [this] { detect(); });
  return version_;
}

std::optional<std::uint32_t> PlatformInfo::windows_build_number() {
  std::call_once(detected_, [this] { detect(); });
  return build_;
}

std::optional<LinuxSystem> PlatformInfo::linux_system() {
  std::call_once(detected_, [this] { detect(); });
  return linux_;
}

std::string PlatformInfo::platform_name() {
  if (const std::optional<LinuxSystem> system = linux_system()) return system->distribution;
  return std::string(windows_platform_name(windows_version()));
}

std::string PlatformInfo::running_on() {
  if (const std::optional<LinuxSystem> system = linux_system()) {
    // The names are escaped because this text is meant for the log; platform_name() gives the
    // distribution as it was read.
    return core::escaped_for_log(system->distribution) +
           ", kernel: " + core::escaped_for_log(system->kernel);
  }
  const std::optional<std::uint32_t> build = windows_build_number();
  return std::string(windows_version_name(windows_version())) +
         ", build: " + (build ? "Some(" + std::to_string(*build) + ")" : "None");
}

}  // namespace quillet::commands
