// The program's start leaves it without core dumps and not dumpable (in a
// child process, so that the test process stays as it is).
#include "app/process_hardening.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace quillet::app {
namespace {

TEST(ProcessHardening, NoCoreDumpAndNotDumpable) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    harden_process();
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    const std::string seen = "dumpable " + std::to_string(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) +
                             ", core limit " + std::to_string(limit.rlim_cur);
    (void)!::write(report[1], seen.data(), seen.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string seen;
  char buffer[128];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  ::close(report[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(seen, "dumpable 0, core limit 0");
}

}  // namespace
}  // namespace quillet::app
