/*
 * Moves NUL-ended messages to and from the browser on one background thread. send() adds to a
 * queue and writes a byte to a wake pipe; the thread's poll loop wakes for that byte, for browser
 * input or for room to write, sends the queue out and cuts the input into messages for the
 * handlers. open() makes both ends non-blocking first, so that neither direction can hold up the
 * other. close() sets a flag, wakes and joins the thread, and only then gives up the browser's
 * descriptors.
 */
#include "browser/devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/files.h"

namespace quillet::browser {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

core::Status make_non_blocking(int fd) {
  // F_SETFL replaces the status flags as a whole, so the present ones are read first and kept.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return core::os_error(errno);
  return {};
}

// A write to a pipe whose reader has gone raises SIGPIPE in the writing
// thread: blocked here, the write fails with EPIPE instead, and the signal
// left pending is taken so that it never reaches the program.
void block_sigpipe() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

void take_pending_sigpipe() {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // With a zero timeout sigtimedwait returns at once when no SIGPIPE is pending, which ends the
  // loop.
  const timespec none{};
  while (::sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
  }
}

// The threads share the outbox, the closing flag and the wake pipe; the partly read and partly
// written messages are locals of run() and need no lock.
class Pipe final : public DevToolsPipe {
 public:
  Pipe(core::Descriptor to_browser, core::Descriptor from_browser, core::Descriptor wake_read,
       core::Descriptor wake_write, Handlers handlers)
      : to_browser_(std::move(to_browser)),
        from_browser_(std::move(from_browser)),
        wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)),
        handlers_(std::move(handlers)) {}
  // Destroying a std::thread that is still joinable ends the program, so the thread is joined here
  // unless close() has already done it.
  ~Pipe() override { close(); }

  // Kept out of the constructor: thread_ is declared before closing_, mutex_ and outbox_, so a
  // thread started while the members are initialised could use those too early.
  void start() {
    thread_ = std::thread([this] { run(); });
  }

  void send(std::string message) override {
    message.push_back('\0');
    {
      std::lock_guard lock(mutex_);
      outbox_.push_back(std::move(message));
    }
    wake();
  }

  void close() override {
    // A second call finds the thread joined and does nothing.
    if (!thread_.joinable()) return;
    // Set before the wake-up, so the woken thread finds it. Messages still queued, or half
    // written, are dropped.
    closing_ = true;
    wake();
    thread_.join();
    to_browser_.reset();
    from_browser_.reset();
  }

 private:
  void wake() {
    const char byte = 1;
    // A full wake pipe already holds a wake-up: nothing is lost.
    while (::write(wake_write_.get(), &byte, 1) < 0 && errno == EINTR) {
    }
  }

  void run() {
    block_sigpipe();
    std::string inbox;
    std::size_t scanned = 0;  // bytes of inbox known to hold no NUL
    std::string outgoing;     // the message being written
    std::size_t written = 0;  // of outgoing
    for (;;) {
      if (closing_) return;
      // True when nothing is being written (0 == 0) or the last message is out in full; with 100
      // of 250 bytes written, the same message goes on.
      if (written == outgoing.size()) {
        std::lock_guard lock(mutex_);
        outgoing.clear();
        written = 0;
        if (!outbox_.empty()) {
          outgoing = std::move(outbox_.front());
          outbox_.pop_front();
        }
      }
      // Without anything to write, the browser's input is left out: a pipe
      // whose reader has gone would report that at every poll.
      pollfd entries[3] = {{from_browser_.get(), POLLIN, 0},
                           {wake_read_.get(), POLLIN, 0},
                           {outgoing.empty() ? -1 : to_browser_.get(), POLLOUT, 0}};
      // There is no time limit, so a new message or a close is noticed through the wake byte. A
      // byte written after the queue was checked is still in the pipe and ends this poll at once.
      if (::poll(entries, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return end("polling the DevTools pipe failed: " + core::os_error(errno).text());
      }
      // Emptied completely, or the next poll would return at once for old bytes. One wake-up can
      // stand for several messages, since each finished message leads to the next in the queue.
      if (entries[1].revents != 0) {
        char drained[64];
        while (::read(wake_read_.get(), drained, sizeof drained) > 0) {
        }
      }
      if (entries[2].revents != 0) {
        const ssize_t n =
            ::write(to_browser_.get(), outgoing.data() + written, outgoing.size() - written);
        if (n > 0) {
          // A pipe may take only part of the message; the rest follows in later turns.
          written += static_cast<std::size_t>(n);
        } else if (errno != EINTR && errno != EAGAIN) {
          // Saved first, because taking the signal changes errno.
          const int error = errno;
          take_pending_sigpipe();
          return end("writing to the browser failed: " + core::os_error(error).text());
        }
      }
      // A hang-up also leads here: bytes still in the pipe are read first, and read returns 0 once
      // it is empty.
      if (entries[0].revents != 0) {
        const std::size_t before = inbox.size();
        inbox.resize(before + kReadChunk);
        const ssize_t n = ::read(from_browser_.get(), inbox.data() + before, kReadChunk);
        inbox.resize(before + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n == 0) return end("the browser closed its DevTools pipe");
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
          return end("reading from the browser failed: " + core::os_error(errno).text());
        }
        if (!deliver(inbox, scanned)) {
          return end("a message from the browser is larger than " +
                     std::to_string(kMaxMessageBytes >> 20) + " MiB");
        }
      }
    }
  }

  // Hands on each whole message of the inbox; false when the one still
  // coming is too long.
  bool deliver(std::string& inbox, std::size_t& scanned) {
    // With "ab", NUL, "cd", NUL, "e" in the inbox, "ab" and "cd" are handed on, six bytes are
    // erased and "e" stays with scanned at 1. The next search starts there, so a large message
    // arriving in many chunks is not searched again from its beginning.
    std::size_t start = 0;
    for (std::size_t end; (end = inbox.find('\0', scanned)) != std::string::npos;) {
      if (handlers_.on_message) handlers_.on_message(inbox.substr(start, end - start));
      start = end + 1;
      scanned = start;
    }
    inbox.erase(0, start);
    scanned = inbox.size();
    return inbox.size() <= kMaxMessageBytes;
  }

  // Reports the first failure only, and none after close().
  void end(std::string reason) {
    if (closing_) return;
    if (handlers_.on_end) handlers_.on_end(std::move(reason));
  }

  core::Descriptor to_browser_;
  core::Descriptor from_browser_;
  core::Descriptor wake_read_;
  core::Descriptor wake_write_;
  Handlers handlers_;
  std::thread thread_;
  std::atomic<bool> closing_ = false;
  std::mutex mutex_;
  std::deque<std::string> outbox_;
};

}  // namespace

core::Result<std::unique_ptr<DevToolsPipe>> DevToolsPipe::open(core::Descriptor to_browser,
                                                               core::Descriptor from_browser,
                                                               Handlers handlers) {
  if (auto done = make_non_blocking(to_browser.get()); !done) return done.error();
  if (auto done = make_non_blocking(from_browser.get()); !done) return done.error();
  int wake[2];
  // Non-blocking at both ends: a full pipe cannot stall send(), and draining stops when the pipe
  // is empty.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return core::os_error(errno);
  auto pipe = std::make_unique<Pipe>(std::move(to_browser), std::move(from_browser),
                                     core::Descriptor(wake[0]), core::Descriptor(wake[1]),
                                     std::move(handlers));
  pipe->start();
  return std::unique_ptr<DevToolsPipe>(std::move(pipe));
}

}  // namespace quillet::browser
