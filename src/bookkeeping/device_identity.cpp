/*
 * Hashes four identity parts into the device fingerprint and gathers those parts on Linux from id
 * files, the host name, the user database and the compile target. A source that is missing or
 * gives empty or invalid UTF-8 text is passed over, and a fixed word stands in at the end of the
 * chain. The order of the parts, the separators and the fallback words all feed the hash, so
 * changing one of them can give an existing device a new fingerprint.
 */
#include "bookkeeping/device_identity.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/crypto/sha256.h"
#include "core/files.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillet::auth {
namespace {

std::optional<std::string> valid_text(std::string text) {
  if (text.empty() || !core::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> system_host_name() {
  char name[256] = {};
  // The last byte is held back and stays zero, so a truncated name still ends.
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  return valid_text(name);
}

std::optional<std::string> system_user_name() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it names no limit; 16384 bytes serve then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A zero return with a null `found` means no such user, so both are checked.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::nullopt;
  }
  return valid_text(found->pw_name);
}

}  // namespace

std::string fingerprint_of(std::string_view machine_id, std::string_view system_word,
                           std::string_view processor_word, std::string_view device_name) {
  std::string text;
  text.append(machine_id).append(":").append(system_word).append(":");
  text.append(processor_word).append(":").append(device_name);
  const auto digest = crypto::sha256(crypto::bytes_of(text));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    // High half first: 0xa7 becomes "a7".
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
  }
  return out;
}

std::string device_fingerprint(DeviceIdentity& identity) {
  return fingerprint_of(identity.machine_id(), identity.system_word(), identity.processor_word(),
                        identity.device_name());
}

LinuxDeviceIdentity::LinuxDeviceIdentity() : LinuxDeviceIdentity(LinuxIdentitySources{}) {}

LinuxDeviceIdentity::LinuxDeviceIdentity(LinuxIdentitySources sources)
    : sources_(std::move(sources)) {
  // Just the empty functions are filled in, so a caller can replace one source and keep the other.
  if (!sources_.host_name) sources_.host_name = system_host_name;
  if (!sources_.user_name) sources_.user_name = system_user_name;
}

std::string LinuxDeviceIdentity::machine_id() {
  for (const auto& file : sources_.machine_id_files) {
    auto content = core::read_file(file);
    if (!content || !core::is_valid_utf8(*content)) continue;
    const auto id = core::trim_white_space(*content);
    if (!id.empty()) return std::string(id);
  }
  // With host "box" and no user name this gives "box:unknown".
  return sources_.host_name().value_or("unknown") + ":" + sources_.user_name().value_or("unknown");
}

std::string LinuxDeviceIdentity::device_name() {
  return sources_.host_name().value_or("LocalHost");
}

std::string_view LinuxDeviceIdentity::processor_word() const {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

}  // namespace quillet::auth
