/*
 * Carries bytes to a file descriptor through buffers that circulate between the caller and a
 * writer thread. The caller fills buffer_, hand_over queues it in full_, and writer_loop writes it
 * and gives it back through spare_. The mutex guards the queues, ending_ and status_, and changed_
 * wakes either side. Callers must end with flush: it writes the last, partly filled buffer and
 * reports failures, while the destructor only joins the thread.
 */
#include "core/file_out.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "core/files.h"

namespace quillet::core {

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

FileOut::Buffer FileOut::new_buffer() {
  void* bytes =
      ::mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (bytes == MAP_FAILED) throw std::bad_alloc();
  return Buffer(static_cast<char*>(bytes));
}

void FileOut::Unmap::operator()(char* bytes) const {
  ::munmap(bytes, kBufferSize);
}

FileOut::FileOut(int fd) : fd_(fd), buffer_(new_buffer()) {}

FileOut::~FileOut() {
  wait_for_writer();
}

Status FileOut::flush() {
  if (writer_.joinable()) {
    // The last buffer joins the queue instead of being written here, so it lands after the buffers
    // still waiting.
    if (used_ > 0) hand_over();
    wait_for_writer();
  } else if (used_ > 0) {
    write_out(buffer_.get(), used_);
  }
  used_ = 0;
  std::lock_guard lock(mutex_);
  return status_;
}

void FileOut::append_large(const char* data, std::size_t size) {
  if (size < kBufferSize) {
    hand_over();
    std::memcpy(buffer_.get(), data, size);
    used_ = size;
    return;
  }
  (void)flush();
  // The flush has joined the writer thread, so this thread may write directly, and the piece
  // follows everything gathered before it.
  write_out(data, size);
}

void FileOut::hand_over() {
  std::unique_lock lock(mutex_);
  if (!status_) {
    used_ = 0;
    return;
  }
  if (!writer_.joinable()) {
    try {
      // An earlier flush left this true, which would let a new writer thread end too soon.
      ending_ = false;
      writer_ = std::thread([this] { writer_loop(); });
    } catch (const std::system_error&) {
      // No thread to be had: this buffer is written here and now.
      lock.unlock();
      write_out(buffer_.get(), used_);
      used_ = 0;
      return;
    }
  }
  full_.push_back(Full{std::move(buffer_), used_});
  used_ = 0;
  changed_.notify_all();
  // With four buffers made and none spare, the caller waits here for the disk to catch up.
  changed_.wait(lock, [&] { return !spare_.empty() || buffers_ < kMostBuffers; });
  if (!spare_.empty()) {
    buffer_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    buffer_ = new_buffer();
    ++buffers_;
  }
}

void FileOut::wait_for_writer() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void FileOut::writer_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !full_.empty() || ending_; });
    // ending_ alone does not stop the loop; the queue is emptied first.
    if (full_.empty()) return;
    Full full = std::move(full_.front());
    full_.pop_front();
    // Unlocked during the write, so that the caller can queue the next buffer meanwhile.
    lock.unlock();
    write_out(full.bytes.get(), full.size);
    lock.lock();
    spare_.push_back(std::move(full.bytes));
    changed_.notify_all();
  }
}

void FileOut::write_out(const char* data, std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    if (!status_) return;
  }
  Status written = write_all(fd_, std::string_view(data, size));
  if (!written) {
    std::lock_guard lock(mutex_);
    status_ = std::move(written);
    return;
  }
  written_ += size;
  if (written_ - on_the_way_ < kStartWritingEvery) return;
  // Only a hint: the flush at the end makes the file durable either way.
  (void)::sync_file_range(fd_, static_cast<off_t>(on_the_way_),
                          static_cast<off_t>(written_ - on_the_way_), SYNC_FILE_RANGE_WRITE);
  on_the_way_ = written_;
}

}  // namespace quillet::core
