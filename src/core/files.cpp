#include "core/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/descriptor.h"
#include "core/log.h"

namespace quillet::core {
namespace fs = std::filesystem;

Error os_error(int code) {
  return Error(fmt::format("{} (os error {})", std::strerror(code), code));
}

Error os_error(const std::error_code& code) {
  return Error(fmt::format("{} (os error {})", code.message(), code.value()));
}

Status create_parent_folder(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return os_error(ec);
  return {};
}

namespace {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes and flushes the temporary file, then renames it over the target.
Status write_and_replace(Descriptor& fd, const std::string& temp, const fs::path& path,
                         std::string_view bytes) {
  if (Status s = write_all(fd.get(), bytes); !s) return s;
  if (::fsync(fd.get()) != 0) return os_error(errno);
  if (fd.close() != 0) return os_error(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return os_error(errno);
  return {};
}

// Makes the rename itself durable; a failure here changes nothing the caller
// can act on, so it is not reported.
void sync_folder(const fs::path& folder) {
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// A UTC stamp safe in file names, e.g. "20261217T202817.1234567Z".
std::string file_stamp(UtcTime time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss<std::chrono::nanoseconds> clock(time - day);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:07}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count() / 100);
}

}  // namespace

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
  const fs::path folder = path.parent_path();
  std::string temp_name = ".";
  temp_name += path.filename().string();
  temp_name += ".tmp-XXXXXX";
  std::string pattern = (folder / temp_name).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The temporary file is created readable and writable by the owner only.
  Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  const std::string temp(name.data());
  Status status = write_and_replace(fd, temp, path, bytes);
  if (!status) {
    ::unlink(temp.c_str());
    return status;
  }
  sync_folder(folder);
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

Result<std::optional<std::string>> read_file_if_present(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::optional<std::string>();
  auto content = read_file(path);
  if (!content) return content.error();
  return std::optional<std::string>(std::move(*content));
}

Result<std::optional<fs::path>> move_aside_unreadable(const fs::path& path, Clock& clock) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::optional<fs::path>();
  const std::string base = path.filename().string() + ".unreadable-" + file_stamp(clock.utc_now());
  fs::path target = path.parent_path() / base;
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
    target = path.parent_path() / fmt::format("{}-{}", base, n);
  }
  if (::rename(path.c_str(), target.c_str()) != 0) {
    const int code = errno;
    log_err(LogTag::data, fmt::format("Could not move unreadable file {} aside: {}",
                                      path.filename().string(), os_error(code).text()));
    return os_error(code);
  }
  log_err(LogTag::data, fmt::format("Moved unreadable file {} aside to {}",
                                    path.filename().string(), target.filename().string()));
  return std::optional<fs::path>(target);
}

}  // namespace quillet::core
