// Reading and writing data files.
//
// Every data file is written through `write_file_atomic`: the bytes go to a new
// temporary file (".<name>.tmp-XXXXXX") in the target's folder, which is
// flushed to disk and then renamed over the target, so the target is always
// either the old file whole or the new one whole; on any failure the temporary
// file is removed. A target that is a symbolic link is written through to the
// file it names (unless asked otherwise, see Links), and an existing file keeps
// its permission bits (a new one is readable and writable by its owner only). Errors carry the
// operating system's message, e.g. "No such file or directory (os error 2)".
#pragma once

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/clock.h"
#include "core/result.h"

namespace quillet::core {

// An error carrying the operating system's message for `code`, in the form
// above.
Error os_error(int code);
Error os_error(const std::error_code& code);

// Creates `folder` with any missing parents, each new one open to its owner
// only (0700), so that other users cannot list the names of the files in it;
// folders that exist keep their permissions. An error in the form above.
Status create_private_folders(const std::filesystem::path& folder);

// Creates the folder that holds `path` as create_private_folders does.
Status create_parent_folder(const std::filesystem::path& path);

// When the rename is made durable by syncing the folder: at once, or by the
// caller (sync_folder on the path's folder) after writing several files of one
// folder, which then share one sync. A file reached through a link to
// another folder is always synced at once.
enum class FolderSync { now, by_caller };

// What a target that is a symbolic link gets: the bytes go to the file it
// names (a data file the user linked elsewhere), or the link itself is
// replaced by the new file and never followed (a path that someone else may
// have put there).
enum class Links { follow, replace };

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         FolderSync folder_sync = FolderSync::now, Links links = Links::follow);

// Where a file written in pieces goes: the bytes gather in a small buffer
// that is written to the temporary file whenever it fills, so a large file
// needs no buffer of its size, and every few megabytes the system is asked to
// start putting them on disk, so that the disk works while the rest is being
// made and the final flush has less to wait for. The first failure to write
// is kept, and what comes after it is dropped.
class FileOut {
 public:
  explicit FileOut(int fd) : fd_(fd), buffer_(kBufferSize) {}
  FileOut(const FileOut&) = delete;
  FileOut& operator=(const FileOut&) = delete;

  void append(const char* data, std::size_t size) {
    if (size > buffer_.size() - used_) {
      append_large(data, size);
      return;
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void push_back(char c) {
    if (used_ == buffer_.size()) make_room();
    buffer_[used_++] = c;
  }
  // Room for up to `size` bytes (at most kRoomLimit) at the end of what has
  // gathered, to be written through the pointer returned; `commit` takes the
  // end of what was written there.
  static constexpr std::size_t kRoomLimit = std::size_t{65536};
  char* room(std::size_t size) {
    if (size > buffer_.size() - used_) make_room();
    return buffer_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  // Writes what has gathered; the first failure of any write so far.
  Status flush();

 private:
  static constexpr std::size_t kBufferSize = kRoomLimit;
  static constexpr std::size_t kStartWritingEvery = std::size_t{4} << 20;
  void append_large(const char* data, std::size_t size);
  void make_room();
  void written(std::size_t size);

  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::size_t written_ = 0;     // bytes handed to the system
  std::size_t on_the_way_ = 0;  // of which the system was asked to start writing
  Status status_;
};

// As write_file_atomic, with the bytes that `write` gives to the FileOut; when
// `write` fails, its error is returned and the file stays as it was.
Status write_file_atomic_streamed(const std::filesystem::path& path,
                                  const std::function<Status(FileOut&)>& write,
                                  FolderSync folder_sync = FolderSync::now,
                                  Links links = Links::follow);

// Makes the renames in the folder durable; a failure is not reported, as it
// changes nothing a caller could act on.
void sync_folder(const std::filesystem::path& folder);

// Removes the temporary files that write_file_atomic leaves beside `path`
// when the program ends between creating one and renaming it. Only for a
// file that nothing is writing at the time (before its first load).
void remove_stale_temp_files(const std::filesystem::path& path);

Result<std::string> read_file(const std::filesystem::path& path);

// The whole content of a file, read into memory of its own: a large file goes
// into pages mapped for it and marked for huge pages where the system offers
// them, which spares most of the page faults that filling fresh memory costs;
// a small one onto the heap. For reading data files that may be large.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  std::string_view view() const { return {data_, size_}; }

 private:
  friend Result<FileBytes> read_file_bytes(const std::filesystem::path& path);
  static Result<FileBytes> read_onto_heap(const std::filesystem::path& path);
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // the length mapped; 0 when data_ is on the heap
  std::string heap_;
};

Result<FileBytes> read_file_bytes(const std::filesystem::path& path);

// As read_file_bytes, but a file that does not exist reads as none.
Result<std::optional<FileBytes>> read_file_bytes_if_present(const std::filesystem::path& path);

// As read_file, but a file that does not exist reads as none.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path);

// Renames an existing file that could not be read or parsed to
// "<name>.unreadable-<UTC stamp>" beside it, so that nothing overwrites it, and
// writes one "[Data] " line to standard error, ended by `reason` (why it did
// not read) when one is given, without any of the text the reader quotes.
// Returns the new path, or none when there was no file.
Result<std::optional<std::filesystem::path>> move_aside_unreadable(
    const std::filesystem::path& path, Clock& clock, std::string_view reason = {});

// Renames a file or folder to "<name>.<marker>-<UTC stamp>" beside it (with
// "-2", "-3", ... added while that name is taken); the new path. Logs nothing.
Result<std::filesystem::path> move_aside(const std::filesystem::path& path, std::string_view marker,
                                         Clock& clock);

}  // namespace quillet::core
