// Where a file written in pieces goes.
//
// The bytes gather in a buffer of a megabyte. Once one has filled, a writer
// thread of the FileOut's own takes the full buffers and writes them to the
// file while the caller goes on making the next, so a large file takes about
// as long as the longer of the two, not their sum; at most a few buffers
// exist at a time, so a large file needs no memory of its size. A file that
// fits one buffer is written on the caller's thread at the flush, with no
// thread. Every few megabytes the system is asked to start putting them on
// disk, so that the final flush has less to wait for. The first failure to
// write is kept, and what comes after it is dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "core/result.h"

namespace quillet::core {

// Writes every byte, going on after short writes and interruptions.
Status write_all(int fd, std::string_view bytes);

class FileOut {
 public:
  explicit FileOut(int fd);
  FileOut(const FileOut&) = delete;
  FileOut& operator=(const FileOut&) = delete;
  // Waits for the writer thread; what it had not written yet is written.
  ~FileOut();

  void append(const char* data, std::size_t size) {
    if (size > kBufferSize - used_) {
      append_large(data, size);
      return;
    }
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }
  void push_back(char c) {
    if (used_ == kBufferSize) hand_over();
    buffer_.get()[used_++] = c;
  }
  // Room for up to `size` bytes (at most kRoomLimit) at the end of what has
  // gathered, to be written through the pointer returned; `commit` takes the
  // end of what was written there.
  static constexpr std::size_t kRoomLimit = std::size_t{65536};
  char* room(std::size_t size) {
    if (size > kBufferSize - used_) hand_over();
    return buffer_.get() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  // Writes what has gathered and waits until every byte is written; the
  // first failure of any write so far.
  Status flush();

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  static constexpr std::size_t kMostBuffers = 4;
  static constexpr std::size_t kStartWritingEvery = std::size_t{4} << 20;
  // Mapped from the system and given back whole, so that no allocator keeps
  // them once the file is written.
  struct Unmap {
    void operator()(char* bytes) const;
  };
  using Buffer = std::unique_ptr<char, Unmap>;
  static Buffer new_buffer();
  struct Full {
    Buffer bytes;
    std::size_t size;
  };

  void append_large(const char* data, std::size_t size);
  // The full buffer goes to the writer thread (started on the first); the
  // caller goes on with a spare one.
  void hand_over();
  // Until the writer thread has written everything handed over; it then ends.
  void wait_for_writer();
  void write_out(const char* data, std::size_t size);
  void writer_loop();

  int fd_;
  Buffer buffer_;
  std::size_t used_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Full> full_;
  std::vector<Buffer> spare_;
  std::size_t buffers_ = 1;  // buffers made so far
  bool ending_ = false;
  Status status_;
  std::thread writer_;
  // Only the thread that writes (the writer, or the caller while there is
  // none) touches these.
  std::size_t written_ = 0;     // bytes handed to the system
  std::size_t on_the_way_ = 0;  // of which the system was asked to start writing
};

}  // namespace quillet::core
