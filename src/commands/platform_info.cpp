#include "commands/platform_info.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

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
    if (!space) word_end = pos + scalar.length;
    in_word = !space;
    pos += scalar.length;
  }
  return line.substr(word_start, word_end - word_start);
}

}  // namespace

std::string_view windows_version_name(WindowsVersion version) {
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
    query_output.remove_prefix(end == std::string_view::npos ? query_output.size() : end + 1);
    if (line.find("CurrentBuildNumber") == std::string_view::npos) continue;
    if (std::optional<std::uint32_t> build = read_u32(last_word(line))) return build;
  }
  return std::nullopt;
}

RegistryQuery registry_query(platform::Processes& processes) {
#ifdef _WIN32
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

PlatformInfo::PlatformInfo(RegistryQuery query) : query_(std::move(query)) {}

void PlatformInfo::detect() {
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
  std::call_once(detected_, [this] { detect(); });
  return version_;
}

std::optional<std::uint32_t> PlatformInfo::windows_build_number() {
  std::call_once(detected_, [this] { detect(); });
  return build_;
}

}  // namespace quillet::commands
