/*
 * Writes, reads and moves aside whole files by path, turning system failures into errors. A write
 * fills a temporary file in the target's folder, flushes, syncs and closes it, then renames it
 * over the target, so readers find the old content or the new, not a mixture. Reads choose by size
 * between a heap string and mapped pages, and FileBytes owns whichever was used. Files set aside
 * stay in their folder under a stamped name.
 */
#include "core/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "core/descriptor.h"
#include "core/log.h"
#include "core/read_errors.h"

namespace quillet::core {
namespace fs = std::filesystem;

Error os_error(int code) {
  return Error(fmt::format("{} (os error {})", std::strerror(code), code));
}

Error os_error(const std::error_code& code) {
  return Error(fmt::format("{} (os error {})", code.message(), code.value()));
}

Status create_private_folders(const fs::path& folder) {
  fs::path made;
  for (const fs::path& part : folder) {
    made /= part;
    // Creating first and asking later means that a folder made meanwhile by another process is no
    // failure. For "/a/b" this tries "/", "/a" and "/a/b"; folders already there keep their mode.
    if (::mkdir(made.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return os_error(errno);
    struct stat info {};
    // EEXIST is also reported for a plain file, so the kind is checked. stat follows links, so a
    // link to a folder is accepted.
    if (::stat(made.c_str(), &info) != 0) return os_error(errno);
    if (!S_ISDIR(info.st_mode)) return os_error(ENOTDIR);
  }
  return {};
}

Status create_parent_folder(const fs::path& path) {
  const fs::path parent = path.parent_path();
  // A bare file name lies in the current folder, so there is nothing to create.
  if (parent.empty()) return {};
  return create_private_folders(parent);
}

namespace {

// Gives the temporary file the permission bits of the file it replaces, writes
// and flushes it, then renames it over the target.
Status write_and_replace(Descriptor& fd, const std::string& temp, const fs::path& path,
                         const std::function<Status(FileOut&)>& write) {
  struct stat existing {};
  // With no regular file at the path, the temporary file keeps the owner-only mode it was made
  // with. lstat does not follow a link, so the mode of a link's target is not taken over when the
  // link itself is replaced.
  if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::fchmod(fd.get(), existing.st_mode & 07777) != 0) {
    return os_error(errno);
  }
  FileOut out(fd.get());
  // On a failed write, the destructor of out joins its thread before the caller closes the
  // descriptor.
  if (Status s = write(out); !s) return s;
  // The order matters: fsync covers only what the kernel has been given, so the buffers are
  // flushed first. The rename comes last, so a failure in any step before it leaves the old file
  // untouched.
  if (Status s = out.flush(); !s) return s;
  if (::fsync(fd.get()) != 0) return os_error(errno);
  if (fd.close() != 0) return os_error(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return os_error(errno);
  return {};
}

// The file that `path` names in the end: the target of a symbolic link (of a
// chain of them), also when that file does not exist yet; `path` itself when
// it is no link.
Result<fs::path> final_target(const fs::path& path) {
  constexpr int kMaxLinks = 40;
  fs::path target = path;
  // Forty links may be followed; the extra round is the one that finds the fortieth link's target
  // to be no link. A loop of links runs through all rounds and ends in ELOOP.
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::error_code ec;
    const fs::path next = fs::read_symlink(target, ec);
    if (ec) return os_error(ec);
    // A relative link counts from the folder that holds it: "/a/conf" pointing to "../b/c" gives
    // "/a/../b/c".
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return os_error(ELOOP);
}

constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6;  // mkostemp's XXXXXX

// A UTC stamp safe in file names, e.g. "20261217T202817.1234567Z".
std::string file_stamp(UtcTime time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss<std::chrono::nanoseconds> clock(time - day);
  // Dividing nanoseconds by 100 leaves the seven digits printed: 123456789 becomes 1234567.
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:07}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                     clock.subseconds().count() / 100);
}

}  // namespace

// A rename survives a crash for certain only once the folder holding the name is synced too. This
// is best effort: failures to open or sync are not reported.
void sync_folder(const fs::path& folder) {
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

Status write_file_atomic(const fs::path& path, std::string_view bytes, FolderSync folder_sync,
                         Links links) {
  return write_file_atomic_streamed(
      path,
      [&](FileOut& out) {
        out.append(bytes.data(), bytes.size());
        return Status();
      },
      folder_sync, links);
}

Status write_file_atomic_streamed(const fs::path& path,
                                  const std::function<Status(FileOut&)>& write,
                                  FolderSync folder_sync, Links links) {
  auto target = links == Links::follow ? final_target(path) : Result<fs::path>(path);
  if (!target) return target.error();
  // The temporary file must lie in the target's own folder, since rename cannot cross file
  // systems.
  const fs::path folder = target->parent_path();
  // For "notes.json" the pattern is ".notes.json.tmp-XXXXXX". remove_stale_temp_files recognises
  // leftovers by this form, so the two must change together.
  std::string temp_name = ".";
  temp_name += target->filename().string();
  temp_name += kTempMarker;
  temp_name += std::string(kTempSuffixLength, 'X');
  std::string pattern = (folder / temp_name).string();
  // mkostemp writes the chosen name over the X characters, so it needs a writable, null-terminated
  // copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The temporary file is created readable and writable by the owner only.
  Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  const std::string temp(name.data());
  Status status = write_and_replace(fd, temp, *target, write);
  if (!status) {
    ::unlink(temp.c_str());
    return status;
  }
  // When a link led to another folder, that folder is synced at once even if the caller put
  // syncing off, because a later sync of the folder in path would not cover it.
  if (folder_sync == FolderSync::now || folder != path.parent_path()) sync_folder(folder);
  return {};
}

// A leftover looks the same as a temporary file still being written, so call this only while
// nobody is writing the path; otherwise that writer's rename fails.
void remove_stale_temp_files(const fs::path& path) {
  std::string prefix = ".";
  prefix += path.filename().string();
  prefix += kTempMarker;
  const auto ours = [&](const std::string& name) {
    // The exact length protects similar names: for "a", the file ".a.tmp-backup1" has seven
    // characters after the marker, not six, and stays.
    if (name.size() != prefix.size() + kTempSuffixLength || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  };
  std::error_code ec;
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // An error in opening or advancing ends the sweep quietly. A failed removal does not, as the
  // next increment sets ec anew.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (ours(it->path().filename().string()) && it->is_regular_file(ec)) {
      fs::remove(it->path(), ec);
    }
  }
}

// Reads in blocks into room for the whole file, made once (a file that grows
// meanwhile is read on to its end); the blocks pass through a small buffer
// on the stack, which is wiped, since the file may hold a key.
Result<std::string> read_file(const fs::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_error(errno);
  std::string content;
  // The size only decides how much is reserved. A file that reports zero, as many under /proc do,
  // is still read until read returns 0.
  content.reserve(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0));
  std::array<char, 65536> block;
  Status status;
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      status = os_error(errno);
      break;
    }
    if (n == 0) break;
    content.append(block.data(), static_cast<std::size_t>(n));
  }
  // The loop is left by break on failure too, so the block is wiped on both ways out.
  explicit_bzero(block.data(), block.size());
  if (!status) return status.error();
  return content;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      heap_(std::move(other.heap_)) {
  // A short string keeps its characters inside the object, so moving heap_ can change their
  // address and the old pointer would refer to the source. Mapped pages stay where they are.
  if (mapped_ == 0 && data_ != nullptr) data_ = heap_.data();
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    // Frees pages held so far before their address is overwritten. The self-check above keeps an
    // object from unmapping the pages it is about to take.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    heap_ = std::move(other.heap_);
    if (mapped_ == 0 && data_ != nullptr) data_ = heap_.data();
  }
  return *this;
}

FileBytes::~FileBytes() {
  release();
}

void FileBytes::release() {
  // Unmaps by the mapped length, not size_, which is smaller when the file turned out shorter than
  // expected.
  if (mapped_ != 0) ::munmap(data_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

// Files from this size on are read into mapped pages.
constexpr std::size_t kMappedFromSize = std::size_t{2} << 20;

Result<FileBytes> read_file_bytes(const fs::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return os_error(errno);
  const auto size = static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0);
  if (size < kMappedFromSize) return FileBytes::read_onto_heap(path);
  FileBytes bytes;
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return os_error(errno);
  // From here on bytes owns the pages, so every early return below unmaps them.
  bytes.data_ = static_cast<char*>(pages);
  bytes.mapped_ = size;
  ::madvise(pages, size, MADV_HUGEPAGE);  // a hint; without huge pages it reads all the same
  while (bytes.size_ < size) {
    const ssize_t n = ::read(fd.get(), bytes.data_ + bytes.size_, size - bytes.size_);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // The file shrank after fstat; size_ then holds what was really read.
    if (n == 0) break;
    bytes.size_ += static_cast<std::size_t>(n);
  }
  char more = 0;
  // Reading one byte past the expected end tells a file that grew from one that is complete.
  if (bytes.size_ == size && ::read(fd.get(), &more, 1) == 1) {
    // The file grew while it was read: read it again, whole, onto the heap.
    return FileBytes::read_onto_heap(path);
  }
  return bytes;
}

Result<FileBytes> FileBytes::read_onto_heap(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return text.error();
  FileBytes bytes;
  bytes.heap_ = std::move(*text);
  // Taken after the move into heap_, since the address may differ from the one in text.
  bytes.data_ = bytes.heap_.data();
  bytes.size_ = bytes.heap_.size();
  return bytes;
}

Result<std::optional<FileBytes>> read_file_bytes_if_present(const fs::path& path) {
  struct stat info {};
  // Only ENOENT counts as absent. Other failures, such as a folder that may not be searched, go on
  // to the read, which reports them.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::optional<FileBytes>();
  auto bytes = read_file_bytes(path);
  if (!bytes) return bytes.error();
  return std::optional<FileBytes>(std::move(*bytes));
}

Result<std::optional<std::string>> read_file_if_present(const fs::path& path) {
  struct stat info {};
  // A file deleted between this check and the read comes back as an error, not as absent.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::optional<std::string>();
  auto content = read_file(path);
  if (!content) return content.error();
  return std::optional<std::string>(std::move(*content));
}

Result<fs::path> move_aside(const fs::path& path, std::string_view marker, Clock& clock) {
  std::error_code ec;
  const std::string base =
      fmt::format("{}.{}-{}", path.filename().string(), marker, file_stamp(clock.utc_now()));
  fs::path target = path.parent_path() / base;
  // rename would silently replace an existing target, so taken names get "-2", "-3" and so on.
  // symlink_status does not follow links, so a dangling link counts as taken.
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
    target = path.parent_path() / fmt::format("{}-{}", base, n);
  }
  if (::rename(path.c_str(), target.c_str()) != 0) return os_error(errno);
  return target;
}

Result<std::optional<fs::path>> move_aside_unreadable(const fs::path& path, Clock& clock,
                                                      std::string_view reason) {
  std::error_code ec;
  // A missing file is a success with no path, so callers can tell "nothing to move" from a failed
  // move.
  if (!fs::exists(fs::symlink_status(path, ec))) return std::optional<fs::path>();
  auto target = move_aside(path, "unreadable", clock);
  if (!target) {
    log_err(LogTag::data, fmt::format("Could not move unreadable file {} aside: {}",
                                      path.filename().string(), target.error().text()));
    return target.error();
  }
  std::string line = fmt::format("Moved unreadable file {} aside to {}", path.filename().string(),
                                 target->filename().string());
  // The reason may quote the file's content, so it passes through json::without_read_text before
  // it is logged. The line names files without their folders.
  if (!reason.empty()) line += ": " + json::without_read_text(reason);
  log_err(LogTag::data, line);
  return std::optional<fs::path>(std::move(*target));
}

}  // namespace quillet::core
