/*
 * Runs other programs for the tests, feeds them input and reads their output within time limits.
 * start prepares arguments, environment and pipes, forks, writes the input and keeps the read ends
 * in a ChildProcess. The reading methods share read_some; read_line keeps surplus bytes in
 * output_buffer_, which read_all_output hands out first. wait remembers the exit status, and stop,
 * also called by the destructor, relies on it to end the whole process group. run_command joins
 * these steps into one call.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace quillet::testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as no limit at all.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Reads what is there within the time left; false at the end of the stream.
bool read_some(int fd, std::string& into, Clock::time_point deadline) {
  pollfd p{fd, POLLIN, 0};
  // A timeout or a failed poll returns true, since the stream has not ended. Callers must
  // therefore check the deadline in their own loops.
  if (poll(&p, 1, remaining_ms(deadline)) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

bool program_exists(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // Empty PATH entries, which a shell would take as the current folder, are skipped.
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  ChildOptions options) {
  if (argv.empty()) return nullptr;
  // Everything the child needs is prepared before fork: after it, only calls that
  // are safe in a copy of a threaded process run.
  std::vector<std::string> env_strings;
  Environment environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    // Splits at the first equals sign, so A=b=c gives the name A and the value b=c.
    if (eq != std::string::npos) environment[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Applied after the inherited variables, so an override replaces the old value instead of adding
  // a second entry.
  for (const auto& [name, value] : options.environment) environment[name] = value;
  for (const auto& [name, value] : environment) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into these strings, so env_strings must be complete by now: a later push_back
  // could move them.
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int extra[2] = {-1, -1};
  // Close-on-exec keeps the program from inheriting the write end of its own input, which would
  // stop it from ever seeing the end of it.
  if (pipe2(input, O_CLOEXEC) != 0) return nullptr;
  if (options.capture_output && pipe2(output, O_CLOEXEC) != 0) return nullptr;
  if (options.pipe_to_descriptor && pipe2(extra, O_CLOEXEC) != 0) return nullptr;
  const int extra_target = options.pipe_to_descriptor.value_or(-1);
  const int null_fd = options.quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;

  // Taken before the fork, so that the child can notice if its parent ended before prctl took
  // effect.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    setpgid(0, 0);
    // It ends with the test, also when ctest or a crash ends the test before
    // it could stop its programs; a test that is already gone starts nothing.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
    dup2(input[0], STDIN_FILENO);
    // Captured output goes to the pipe even when quiet is set; quiet then silences only the error
    // stream.
    if (output[1] >= 0) {
      dup2(output[1], STDOUT_FILENO);
    } else if (null_fd >= 0) {
      dup2(null_fd, STDOUT_FILENO);
    }
    if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (extra[1] >= 0) dup2(extra[1], extra_target);  // dup2 clears close-on-exec
    execvpe(argp[0], argp.data(), envp.data());
    // Reached only if the program could not be started. _exit skips the exit handlers and buffers
    // copied from the test, and 127 is the shell's status for a command not found.
    _exit(127);
  }
  // Parent and child both set the group, so it exists whichever runs first; stop signals the group
  // by the negative pid.
  setpgid(pid, pid);
  auto child = std::unique_ptr<ChildProcess>(new ChildProcess());
  child->pid_ = pid;
  close(input[0]);
  if (options.input) {
    const std::string& text = *options.input;
    std::size_t written = 0;
    // write may take only part of the text, so the loop continues from where it stopped.
    while (written < text.size()) {
      const ssize_t n = write(input[1], text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
  }
  // This gives the program its end of input. The write ends closed below must go too, or reading
  // here would never see the end of the stream.
  close(input[1]);
  if (output[1] >= 0) close(output[1]);
  if (extra[1] >= 0) close(extra[1]);
  if (null_fd >= 0) close(null_fd);
  child->output_fd_ = output[0];
  child->pipe_fd_ = extra[0];
  return child;
}

ChildProcess::~ChildProcess() {
  stop();
  if (output_fd_ >= 0) close(output_fd_);
  if (pipe_fd_ >= 0) close(pipe_fd_);
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds limit) {
  if (output_fd_ < 0) return std::nullopt;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // The buffer is searched before the deadline is checked, so a line already received is
    // returned even with a limit of zero. An unfinished last line stays in the buffer.
    if (const auto end = output_buffer_.find('\n'); end != std::string::npos) {
      std::string line = output_buffer_.substr(0, end);
      output_buffer_.erase(0, end + 1);
      return line;
    }
    if (Clock::now() >= deadline || !read_some(output_fd_, output_buffer_, deadline)) {
      return std::nullopt;
    }
  }
}

std::string ChildProcess::read_all_output(std::chrono::milliseconds limit) {
  std::string out = std::move(output_buffer_);
  output_buffer_.clear();
  if (output_fd_ < 0) return out;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && read_some(output_fd_, out, deadline)) {
  }
  return out;
}

std::string ChildProcess::read_from_pipe(std::chrono::milliseconds limit) {
  std::string out;
  if (pipe_fd_ < 0) return out;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && read_some(pipe_fd_, out, deadline)) {
    // Stops once the text so far ends with a newline, so the result may hold several lines.
    if (!out.empty() && out.back() == '\n') break;
  }
  return out;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  // waitpid can collect a child only once, so later calls must use the stored status.
  if (status_) return status_;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A program ended by SIGTERM, signal 15, gives 128 + 15 = 143, as in a shell.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (done < 0 || Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::stop() {
  // With a pid of 0, kill would signal the test's own process group.
  if (pid_ <= 0) return;
  if (!status_) {
    kill(-pid_, SIGTERM);
    // The program gets five seconds to end by itself before it is killed.
    if (!wait(std::chrono::seconds(5))) {
      kill(-pid_, SIGKILL);
      wait(std::chrono::seconds(5));
    }
  }
  // Whatever the program left in its group (helpers it started) goes too.
  kill(-pid_, SIGKILL);
}

CommandResult run_command(const std::vector<std::string>& argv, ChildOptions options,
                          std::chrono::milliseconds limit) {
  // Forced on, because without the output pipe read_all_output would return at once.
  options.capture_output = true;
  CommandResult result;
  std::unique_ptr<ChildProcess> child = ChildProcess::start(argv, std::move(options));
  if (!child) return result;
  // One limit covers reading and waiting: if the output ends after 4 of 10 seconds, about 6 remain
  // for the exit.
  const auto deadline = Clock::now() + limit;
  result.output = child->read_all_output(limit);
  // When time runs out, the status keeps its initial value, and the child's destructor stops the
  // program on return.
  if (const std::optional<int> status =
          child->wait(std::chrono::milliseconds(remaining_ms(deadline)))) {
    result.status = *status;
  }
  return result;
}

}  // namespace quillet::testing_support
