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
#include "core/file_out.h"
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
