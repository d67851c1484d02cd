/*
 * Starts a browser as the leader of its own process group, with pipes for commands, replies and
 * output, and ends that group again. A Process owns the pid and a thread that drains the output,
 * so that a full pipe does not block the browser; from the lines kept, ending_explanation picks
 * the one that best tells why it ended. Running leaders are listed in one process-wide set,
 * through which end_all_running reaches them without their Process objects.
 */
#include "browser/browser_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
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
// Lines kept of what a browser writes, and the length kept of a line.
constexpr std::size_t max_kept_lines = 500;
constexpr std::size_t max_line_bytes = 4096;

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

// The first descriptor reads and the second writes. O_CLOEXEC keeps the ends out of other programs
// started meanwhile, which could otherwise hold a pipe open after the browser has ended.
core::Result<std::pair<core::Descriptor, core::Descriptor>> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return core::os_error(errno);
  return std::pair{core::Descriptor(fds[0]), core::Descriptor(fds[1])};
}

// Chromium's log line "[pid:tid:time:SEVERITY:source:line] message", split.
struct LogLine {
  std::string_view severity;
  std::string_view source;
  std::string_view message;
};

// "[12:34:0101/1:ERROR:a/b.cc:56] No display" gives severity ERROR, source a/b.cc and message "No
// display"; what follows the fifth field is dropped. With fewer than five fields, or no "] ", it
// is not a log line. The views point into the text of `line`, which must outlive them.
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
  Process(pid_t pid, core::Descriptor output, core::Descriptor wake_read,
          core::Descriptor wake_write)
      : pid_(pid),
        output_(std::move(output)),
        wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)) {
    {
      RunningBrowsers& running = running_browsers();
      std::lock_guard lock(running.mutex);
      running.leaders.insert(pid_);
    }
    // Started in the body, not in the initialiser list: drain uses mutex_, output_ended_ and
    // pending_, which are declared after drainer_ and would not exist yet.
    drainer_ = std::thread([this] { drain(); });
  }
  ~Process() override { end(0ms); }

  pid_t pid() const override { return pid_; }

  std::string ending_explanation(std::chrono::milliseconds limit) override {
    std::unique_lock lock(mutex_);
    // When the limit passes first, the lines read so far are used. pending_ is added to a copy,
    // because a last line without a newline does not reach lines_.
    output_ended_.wait_for(lock, limit, [this] { return ended_output_; });
    std::vector<std::string> lines = lines_;
    if (!pending_.empty()) lines.push_back(pending_);
    return explaining_line(lines).substr(0, max_reported_line);
  }

  void end(std::chrono::milliseconds grace) override {
    if (ended_) return;
    ended_ = true;
    // Listed while it has its grace, so that the program's end reaches it.
    platform::posix::wait_for_child_end(pid_, grace);
    {
      // Removed before the leader is reaped; end_all_running could otherwise signal a group id
      // that the system has given to other processes.
      RunningBrowsers& running = running_browsers();
      std::lock_guard lock(running.mutex);
      running.leaders.erase(pid_);
    }
    platform::posix::end_process_group(pid_, 0ms, term_wait);
    // The end of the browser need not end its output, since a process that left the group may
    // still hold the pipe; the byte wakes poll so that join returns.
    const char stop = 1;
    while (::write(wake_write_.get(), &stop, 1) < 0 && errno == EINTR) {
    }
    drainer_.join();
  }

 private:
  // Reads the browser's output until it ends or we stop, keeping the first
  // lines and the last one.
  void drain() {
    char chunk[4096];
    for (;;) {
      pollfd entries[2] = {{output_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The wake pipe is looked at first, so a stop wins over output still waiting. The end of
      // output can arrive as POLLHUP, which poll reports unasked; read then returns 0.
      if (entries[1].revents != 0) break;
      if (entries[0].revents == 0) continue;
      const ssize_t n = ::read(output_.get(), chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      keep(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
    std::lock_guard lock(mutex_);
    ended_output_ = true;
    output_ended_.notify_all();
  }

  void keep(std::string_view text) {
    std::lock_guard lock(mutex_);
    pending_.append(text);
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // Once 500 lines are kept, each new one takes the place of the last: the first 499 and the
      // newest remain.
      if (lines_.size() == max_kept_lines) lines_.pop_back();
      lines_.push_back(std::move(line));
    }
    // Bounds the memory for output without newlines.
    if (pending_.size() > max_line_bytes) pending_.resize(max_line_bytes);
  }

  pid_t pid_;
  core::Descriptor output_;
  core::Descriptor wake_read_;
  core::Descriptor wake_write_;
  std::thread drainer_;
  bool ended_ = false;

  std::mutex mutex_;
  std::condition_variable output_ended_;
  bool ended_output_ = false;
  std::vector<std::string> lines_;  // the first lines and the last one
  std::string pending_;             // a line not ended yet
};

}  // namespace

// Falls back in three steps: the first line with a known phrase, whatever its severity; then the
// first ERROR or FATAL line not from dbus or zygote sources; then the last line. No lines give an
// empty text.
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
  // Held to the end, so no Process can take its leader off the list and reap it while the ids are
  // in use here.
  std::lock_guard lock(running.mutex);
  for (const pid_t leader : running.leaders) ::kill(-leader, SIGTERM);
  // One deadline for all: with 3 s and a first browser that takes 2, the second has 1 s left.
  // Rounding up keeps a rest of 0.4 ms from becoming no wait, and a passed deadline counts as 0.
  const auto deadline = Clock::now() + term_wait;
  for (const pid_t leader : running.leaders) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    platform::posix::wait_for_child_end(leader, std::max(left, 0ms));
  }
  // Sent also to groups whose leader has ended, as its helper processes may live on.
  for (const pid_t leader : running.leaders) ::kill(-leader, SIGKILL);
}

core::Result<BrowserProcess::Started> BrowserProcess::start(
    const std::string& executable, const std::vector<std::string>& arguments) {
  auto output = make_pipe();
  if (!output) return output.error();
  auto commands = make_pipe();  // the browser reads its commands from this one
  if (!commands) return commands.error();
  auto replies = make_pipe();  // and writes its replies and events to this one
  if (!replies) return replies.error();
  auto wake = make_pipe();
  if (!wake) return wake.error();
  platform::posix::SpawnRequest request;
  request.program = executable;
  request.arguments = arguments;
  request.grouping = platform::posix::ChildGrouping::own_group;
  request.stdout_fd = output->second.get();
  request.stderr_fd = output->second.get();
  // The order matters: Chromium's pipe mode reads commands from descriptor 3 and writes replies to
  // 4.
  request.inherited_fds = {commands->first.get(), replies->second.get()};
  // Covers a program that dies without running end or end_all_running.
  request.parent_death_signal = SIGKILL;
  auto pid = platform::posix::spawn_child(request);
  if (!pid) {
    return core::Error(fmt::format("could not start '{}': {}", executable, pid.error().message));
  }
  // The browser holds the only copies of its ends now, so that each pipe
  // ends when the browser does.
  output->second.reset();
  commands->first.reset();
  replies->second.reset();
  Started started;
  started.process = std::make_unique<Process>(pid.value(), std::move(output->first),
                                              std::move(wake->first), std::move(wake->second));
  started.to_browser = std::move(commands->second);
  started.from_browser = std::move(replies->first);
  return started;
}

}  // namespace quillet::browser
