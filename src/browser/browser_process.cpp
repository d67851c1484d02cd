#include "browser/browser_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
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
// Lines kept of what a browser writes before its announcement.
constexpr std::size_t max_kept_lines = 500;

// The browsers started and not yet ended, by the pid of their group's leader.
// A leader stays here until just before it is reaped, so its group id cannot
// be reused while it is listed.
struct RunningBrowsers {
  std::mutex mutex;
  std::set<pid_t> leaders;
};

RunningBrowsers& running_browsers() {
  static auto* running = new RunningBrowsers;  // used until the process ends
  return *running;
}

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
  std::vector<std::string> lines;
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
      if (!pending.empty()) lines.push_back(std::move(pending));
      const std::string reason = explaining_line(lines);
      if (!reason.empty()) text += ": " + reason.substr(0, max_reported_line);
      return core::Error(std::move(text));
    }
    pending.append(chunk, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (auto url = announced_devtools_url(line)) return std::move(*url);
      if (line.empty()) continue;
      // The first lines and the last one are what explain a failed start.
      if (lines.size() == max_kept_lines) lines.pop_back();
      lines.push_back(std::move(line));
    }
  }
}

// Chromium's log line "[pid:tid:time:SEVERITY:source:line] message", split.
struct LogLine {
  std::string_view severity;
  std::string_view source;
  std::string_view message;
};

std::optional<LogLine> chromium_log_line(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find("] ");
  if (close == std::string_view::npos) return std::nullopt;
  std::array<std::string_view, 5> fields{};
  std::string_view prefix = line.substr(1, close - 1);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t colon = prefix.find(':');
    fields[i] = prefix.substr(0, colon);
    if (colon == std::string_view::npos) {
      if (i < 4) return std::nullopt;
      break;
    }
    prefix.remove_prefix(colon + 1);
  }
  return LogLine{fields[3], fields[4], line.substr(close + 2)};
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

class Process final : public BrowserProcess {
 public:
  Process(pid_t pid, core::Descriptor output) : pid_(pid), output_(std::move(output)) {
    RunningBrowsers& running = running_browsers();
    std::lock_guard lock(running.mutex);
    running.leaders.insert(pid_);
  }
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
    // Listed while it has its grace, so that the program's end reaches it.
    platform::posix::wait_for_child_end(pid_, grace);
    {
      RunningBrowsers& running = running_browsers();
      std::lock_guard lock(running.mutex);
      running.leaders.erase(pid_);
    }
    platform::posix::end_process_group(pid_, 0ms, term_wait);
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

std::string explaining_line(const std::vector<std::string>& lines) {
  constexpr std::array<std::string_view, 4> explanations = {
      "Missing X server", "cannot open display", "without --no-sandbox", "SingletonLock"};
  const auto message = [](std::string_view line) {
    const auto log = chromium_log_line(line);
    return std::string(log ? log->message : line);
  };
  for (const std::string& line : lines) {
    for (std::string_view explanation : explanations) {
      if (contains(line, explanation)) return message(line);
    }
  }
  for (const std::string& line : lines) {
    const auto log = chromium_log_line(line);
    if (!log || (log->severity != "ERROR" && log->severity != "FATAL")) continue;
    if (log->source.starts_with("dbus/") || contains(log->source, "zygote")) continue;
    return std::string(log->message);
  }
  return lines.empty() ? std::string() : message(lines.back());
}

void BrowserProcess::end_all_running(std::chrono::milliseconds term_wait) {
  RunningBrowsers& running = running_browsers();
  std::lock_guard lock(running.mutex);
  for (const pid_t leader : running.leaders) ::kill(-leader, SIGTERM);
  const auto deadline = Clock::now() + term_wait;
  for (const pid_t leader : running.leaders) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    platform::posix::wait_for_child_end(leader, std::max(left, 0ms));
  }
  for (const pid_t leader : running.leaders) ::kill(-leader, SIGKILL);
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
  request.parent_death_signal = SIGKILL;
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
