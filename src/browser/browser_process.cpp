#include "browser/browser_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "core/descriptor.h"
#include "core/files.h"
#include "platform/posix/child_process.h"

namespace quillet::browser {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto term_wait = 3s;
constexpr std::size_t max_reported_line = 300;

core::Result<std::pair<core::Descriptor, core::Descriptor>> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return core::os_error(errno);
  return std::pair{core::Descriptor(fds[0]), core::Descriptor(fds[1])};
}

std::string seconds_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return fmt::format("{} s", duration.count() / 1000);
  return fmt::format("{} ms", duration.count());
}

// Reads the browser's output line by line until it announces its address.
core::Result<std::string> read_announcement(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string pending;
  std::string last_line;
  char chunk[4096];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return core::Error(fmt::format("the browser did not announce its DevTools address within {}",
                                     seconds_text(timeout)));
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return core::os_error(errno);
    if (ready <= 0) continue;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return core::os_error(errno);
    }
    if (n == 0) {
      std::string text = "the browser ended before it announced its DevTools address";
      if (!pending.empty()) last_line = pending;
      if (!last_line.empty()) text += ": " + last_line.substr(0, max_reported_line);
      return core::Error(std::move(text));
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (auto url = announced_devtools_url(line)) return std::move(*url);
      if (!line.empty()) last_line = std::move(line);
    }
  }
}

class Process final : public BrowserProcess {
 public:
  Process(pid_t pid, core::Descriptor output) : pid_(pid), output_(std::move(output)) {}
  ~Process() override { end(0ms); }

  core::Status wait_for_announcement(std::chrono::milliseconds timeout) {
    auto url = read_announcement(output_.get(), timeout);
    if (!url) return url.error();
    url_ = std::move(*url);
    auto wake = make_pipe();
    if (!wake) return wake.error();
    wake_read_ = std::move(wake->first);
    wake_write_ = std::move(wake->second);
    drainer_ = std::thread([this] { drain(); });
    return {};
  }

  const std::string& devtools_url() const override { return url_; }
  pid_t pid() const override { return pid_; }

  void end(std::chrono::milliseconds grace) override {
    if (ended_) return;
    ended_ = true;
    platform::posix::end_process_group(pid_, grace, term_wait);
    if (drainer_.joinable()) {
      const char stop = 1;
      while (::write(wake_write_.get(), &stop, 1) < 0 && errno == EINTR) {
      }
      drainer_.join();
    }
  }

 private:
  // Reads and drops the browser's output until it ends or we stop.
  void drain() {
    char chunk[4096];
    for (;;) {
      pollfd entries[2] = {{output_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (entries[1].revents != 0) return;
      if (entries[0].revents == 0) continue;
      const ssize_t n = ::read(output_.get(), chunk, sizeof chunk);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
  }

  pid_t pid_;
  core::Descriptor output_;
  core::Descriptor wake_read_;
  core::Descriptor wake_write_;
  std::thread drainer_;
  std::string url_;
  bool ended_ = false;
};

}  // namespace

std::optional<std::string> announced_devtools_url(std::string_view line) {
  constexpr std::string_view marker = "listening on ";
  const std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view url = line.substr(at + marker.size());
  while (!url.empty() && (url.back() == ' ' || url.back() == '\t')) url.remove_suffix(1);
  if (url.substr(0, 2) != "ws" || url.find("devtools/browser") == std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(url);
}

core::Result<std::unique_ptr<BrowserProcess>> BrowserProcess::start(
    const std::string& executable, const std::vector<std::string>& arguments,
    std::chrono::milliseconds timeout) {
  auto output = make_pipe();
  if (!output) return output.error();
  platform::posix::SpawnRequest request;
  request.program = executable;
  request.arguments = arguments;
  request.grouping = platform::posix::ChildGrouping::own_group;
  request.stdout_fd = output->second.get();
  request.stderr_fd = output->second.get();
  auto pid = platform::posix::spawn_child(request);
  if (!pid) {
    return core::Error(fmt::format("could not start '{}': {}", executable, pid.error().message));
  }
  output->second.reset();  // the browser holds the only write end now
  auto process = std::make_unique<Process>(pid.value(), std::move(output->first));
  if (auto announced = process->wait_for_announcement(timeout); !announced) {
    return announced.error();  // the process ends with its owner
  }
  return std::unique_ptr<BrowserProcess>(std::move(process));
}

}  // namespace quillet::browser
