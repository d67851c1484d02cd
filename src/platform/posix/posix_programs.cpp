/*
 * Decides whether a target is run as a program or handed to the opener, and turns failures into
 * ShellExecuteW codes. shell_execute tries a bare name in PATH first, then looks at the file
 * system, and treats the text as a URL only when no file can be examined under it. Both routes end
 * in spawn_child and reap_when_done, so a success code means that the program or the opener
 * started, not that it finished well.
 */
#include "platform/posix/posix_programs.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/files.h"
#include "core/log.h"
#include "platform/posix/child_process.h"
#include "platform/posix/shell_words.h"

namespace quillet::platform::posix {
namespace {

namespace fs = std::filesystem;

// ShellExecuteW's answers.
constexpr std::uintptr_t launched = 42;
// Failure codes stay at 32 or below, because callers take a value above 32, such as launched, for
// success.
constexpr std::uintptr_t no_resources = 0;
constexpr std::uintptr_t unknown_failure = 1;
constexpr std::uintptr_t file_not_found = 2;
constexpr std::uintptr_t path_not_found = 3;
constexpr std::uintptr_t access_denied = 5;
constexpr std::uintptr_t out_of_memory = 8;
constexpr std::uintptr_t bad_format = 11;
constexpr std::uintptr_t sharing_violation = 26;
constexpr std::uintptr_t no_association = 31;

std::uintptr_t code_for_errno(int error, std::string_view what) {
  switch (error) {
    case ENOENT:
      return file_not_found;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return path_not_found;
    case EACCES:
    case EPERM:
      return access_denied;
    case ENOMEM:
    case E2BIG:
      return out_of_memory;
    case EAGAIN:
      return no_resources;
    case ENOEXEC:
    case ELIBBAD:
      return bad_format;
    case ETXTBSY:
      return sharing_violation;
    // The code 1 no longer tells which error it was, so the errno text is logged before it is
    // lost.
    default:
      core::log_err(core::LogTag::platform,
                    fmt::format("Could not start '{}': {}", what, core::os_error(error).text()));
      return unknown_failure;
  }
}

// A missing file whose folder is missing too is a missing path.
std::uintptr_t code_for_missing(const fs::path& path) {
  // Made absolute because a bare "a.txt" has an empty parent. If /tmp exists but /tmp/x does not,
  // /tmp/a gives 2 and /tmp/x/a gives 3.
  const fs::path parent = fs::absolute(path).parent_path();
  std::error_code ec;
  return fs::is_directory(parent, ec) ? file_not_found : path_not_found;
}

bool is_executable_file(const std::string& path) {
  struct stat info {};
  // The regular-file test is needed because X_OK also succeeds on a folder that may be searched.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// An address with a scheme of two or more characters, such as https: or mailto:.
bool looks_like_url(std::string_view text) {
  const std::size_t colon = text.find(':');
  // A colon at index 1, as in "C:\notes", is taken for a drive letter and refused; "mailto:" has
  // it at 6 and passes.
  if (colon == std::string_view::npos || colon < 2) return false;
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// A bare program name looked up in PATH, as a shell would.
std::optional<std::string> find_in_path(std::string_view name) {
  const char* variable = std::getenv("PATH");
  const std::string_view path = variable ? variable : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The <= lets an empty last entry count, which stands for the current folder: for "/bin:" the
  // second round starts at 5, the size, and tries "./name". The next start is then 6, which ends
  // the loop.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view folder = path.substr(start, end - start);
    std::string candidate = folder.empty() ? std::string(".") : std::string(folder);
    candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::uintptr_t start_program(const std::string& program, std::string_view parameters,
                             std::string_view directory) {
  SpawnRequest request;
  // Made absolute against our own working folder, since the child may run in `directory`, where a
  // relative path would name something else.
  request.program = fs::absolute(program).string();
  request.arguments = split_shell_words(parameters);
  request.working_dir = std::string(directory);
  request.discard_output = true;
  auto pid = spawn_child(request);
  if (!pid) return code_for_errno(static_cast<int>(pid.error().code), program);
  reap_when_done(pid.value());
  return launched;
}

}  // namespace

PosixPrograms::PosixPrograms(std::string opener) : opener_(std::move(opener)) {}

bool PosixPrograms::file_exists(std::string_view path) {
  // F_OK asks only for existence, so folders count too, while a link whose target is gone does
  // not.
  return ::access(std::string(path).c_str(), F_OK) == 0;
}

std::uintptr_t PosixPrograms::shell_execute(std::string_view file, std::string_view parameters,
                                            std::string_view directory, std::int32_t) {
  std::string path(file);
  if (path.empty()) return file_not_found;
  if (path.find('/') == std::string::npos) {
    // A name not found in PATH falls through and is tried as a file in our working folder, so a
    // program in PATH wins over a local file of the same name.
    if (auto found = find_in_path(path)) return start_program(*found, parameters, directory);
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    if (looks_like_url(path)) return open_with_opener(path);
    if (error == ENOENT) return code_for_missing(path);
    return code_for_errno(error, path);
  }
  if (S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0) {
    return start_program(path, parameters, directory);
  }
  return open_with_opener(path);
}

std::uintptr_t PosixPrograms::open_with_opener(const std::string& target) {
  SpawnRequest request;
  request.program = opener_;
  request.search_path = opener_.find('/') == std::string::npos;
  request.arguments = {target};
  request.discard_output = true;
  auto pid = spawn_child(request);
  if (!pid) {
    const int error = static_cast<int>(pid.error().code);
    // ENOENT here means that the opener itself is missing, not the target, hence 31 instead of 2.
    return error == ENOENT ? no_association : code_for_errno(error, opener_);
  }
  // Runs on the reaper's thread after this call has returned, so it holds copies of both strings
  // and not `this`. The opener's exit status comes too late for the return value and can only be
  // logged.
  reap_when_done(pid.value(), [opener = opener_, target](int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    const std::string how = WIFEXITED(status) ? fmt::format("exit status {}", WEXITSTATUS(status))
                                              : fmt::format("signal {}", WTERMSIG(status));
    core::log_err(core::LogTag::platform,
                  fmt::format("{} could not open '{}' ({})", opener, target, how));
  });
  return launched;
}

}  // namespace quillet::platform::posix
