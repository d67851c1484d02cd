// Programs that a test starts: each runs in a process group of its own with the
// test's environment plus the variables given, and is ended with its whole group
// (SIGTERM, then SIGKILL) when its object ends. It also gets SIGTERM when the
// thread that started it ends (the test's own thread, as a rule), so that a
// test that ctest or a crash ended leaves no program running.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet::testing_support {

using Environment = std::map<std::string, std::string>;

struct ChildOptions {
  Environment environment{};
  // Text written to the program's standard input, which is then closed.
  std::optional<std::string> input{};
  // Keep a pipe from the program's standard output (read_line).
  bool capture_output = false;
  // Send the program's standard error (and its standard output, unless it is
  // captured) to /dev/null.
  bool quiet = false;
  // Hand the write end of a pipe to the program as this descriptor number
  // (read it with read_from_pipe).
  std::optional<int> pipe_to_descriptor{};
};

class ChildProcess {
 public:
  // Starts the program (looked up in PATH); nothing when it cannot be started.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                             ChildOptions options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // One line of standard output (without the line feed), waiting at most `limit`.
  std::optional<std::string> read_line(std::chrono::milliseconds limit);
  // All of standard output up to its end (or until `limit` passed).
  std::string read_all_output(std::chrono::milliseconds limit);
  // What the program wrote to its pipe until it closed it or `limit` passed.
  std::string read_from_pipe(std::chrono::milliseconds limit);
  // Waits for the program to exit; its exit status, or nothing when it still runs.
  std::optional<int> wait(std::chrono::milliseconds limit);
  // Ends the program's process group and waits for the program.
  void stop();

 private:
  ChildProcess() = default;

  pid_t pid_ = -1;
  int output_fd_ = -1;
  int pipe_fd_ = -1;
  std::string output_buffer_;
  std::optional<int> status_;
};

// Whether a program of that name is in PATH.
bool program_exists(const std::string& name);

struct CommandResult {
  int status = -1;  // the exit status; -1 when it did not end in time
  std::string output{};
};
// Runs a program to its end (at most `limit`) and collects its standard output.
CommandResult run_command(const std::vector<std::string>& argv, ChildOptions options = {},
                          std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace quillet::testing_support
