// Windows detection from the registry query's output: the parser on recorded
// outputs, the build limit of Windows 11, one query per process, the log
// lines, and no query at all where there is no registry tool.
#include "commands/platform_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "platform/sim/sim_processes.h"

namespace quillet::commands {
namespace {

// Checks how the running system is identified, from raw text up to the names and log lines. Pure
// functions are tested first: one reads a build number out of the registry query's output, another
// maps it to a version, a third reads a distribution name. PlatformInfo ties them together and
// takes its queries as callables, so the tests can count the calls and supply any output. It keeps
// the outcome of its first detection, and later questions to the same object are answered from
// that.
std::string fixture(std::string_view name) {
  // Binary mode keeps the recorded line ends as they are, where text mode could turn \r\n into \n.
  std::ifstream in(std::string(QUILLET_FIXTURES) + "/platform/" + std::string(name),
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PlatformInfoTest, BuildNumberFromTheQueryOutput) {
  struct Case {
    std::string output;
    std::optional<std::uint32_t> build;
  };
  // The name must match as a whole word, so CurrentBuild is not taken for it. The value has to fit
  // 32 bits: 4294967295 is read, and one more gives no build instead of wrapping round to 0. The
  // split literals keep the digits out of the hex escapes before them.
  const Case cases[] = {
      {fixture("reg_query_22000.txt"), 22000},
      {fixture("reg_query_21999.txt"), 21999},
      {"", std::nullopt},
      {"ERROR: The system was unable to find the specified registry key or value.\r\n",
       std::nullopt},
      {"    CurrentBuildNumber    REG_SZ    unknown\r\n", std::nullopt},
      // A line whose value does not read is passed over.
      {"CurrentBuildNumber REG_SZ x\nCurrentBuildNumber REG_SZ 19045\n", 19045},
      {"CurrentBuildNumber REG_SZ +22631", 22631},
      {"CurrentBuildNumber REG_SZ -1", std::nullopt},
      {"CurrentBuildNumber REG_SZ 4294967295", 4294967295u},
      {"CurrentBuildNumber REG_SZ 4294967296", std::nullopt},
      {"    CurrentBuild    REG_SZ    22631\r\n", std::nullopt},
      {"CurrentBuildNumber\tREG_SZ\t22621\t\r\n", 22621},
      // Any Unicode white space separates words; bytes that are not UTF-8 are no digits.
      {"CurrentBuildNumber REG_SZ\xc2\xa0"
       "22631",
       22631},
      {"CurrentBuildNumber REG_SZ 226\xff"
       "31",
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_build_number(c.output), c.build) << c.output;
  }
}

TEST(PlatformInfoTest, WindowsElevenFromBuild22000) {
  EXPECT_EQ(version_for_build(22000), WindowsVersion::Windows11);
  EXPECT_EQ(version_for_build(21999), WindowsVersion::Windows10);
  // Zero is a build that was read, so it falls below the limit like any other; an absent build
  // alone gives Unknown.
  EXPECT_EQ(version_for_build(0), WindowsVersion::Windows10);
  EXPECT_EQ(version_for_build(std::nullopt), WindowsVersion::Unknown);
  // There are two spellings: the one without a space stands in the log lines, the one with a space
  // is the platform name.
  EXPECT_EQ(windows_version_name(WindowsVersion::Windows11), "Windows11");
  EXPECT_EQ(windows_platform_name(WindowsVersion::Windows10), "Windows 10");
  EXPECT_EQ(windows_platform_name(WindowsVersion::Unknown), "Unknown");
}

TEST(PlatformInfoTest, OneQueryPerProcessWithItsLogLines) {
  struct Case {
    std::optional<std::string> output;
    WindowsVersion version;
    std::optional<std::uint32_t> build;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {fixture("reg_query_22000.txt"),
       WindowsVersion::Windows11,
       22000,
       {"[Platform] Detected Windows build from registry: 22000",
        "[Platform] Windows version detected: Windows11"}},
      {fixture("reg_query_21999.txt"),
       WindowsVersion::Windows10,
       21999,
       {"[Platform] Detected Windows build from registry: 21999",
        "[Platform] Windows version detected: Windows10"}},
      {"CurrentBuildNumber REG_SZ soon",
       WindowsVersion::Unknown,
       std::nullopt,
       {"[Platform] Windows version detected: Unknown"}},
      {std::nullopt,
       WindowsVersion::Unknown,
       std::nullopt,
       {"[Platform] Windows version detected: Unknown"}},
  };
  for (const Case& c : cases) {
    // Made anew for each case and before the PlatformInfo, so that it holds the lines of this
    // case's detection alone.
    core::LogCapture log;
    std::atomic<int> queries{0};
    // The callable refers to locals of this loop, so the object must not outlive the pass.
    PlatformInfo info([&] {
      ++queries;
      return c.output;
    });
    // The build asked first still runs the detection once, with its lines.
    EXPECT_EQ(info.windows_build_number(), c.build);
    EXPECT_EQ(info.windows_version(), c.version);
    EXPECT_EQ(info.windows_build_number(), c.build);
    // Still one where the output was absent or unreadable: a failed detection is remembered too,
    // not tried again at the next question.
    EXPECT_EQ(queries, 1);
    // The lists are compared whole, so without a build number its line has to be missing as well.
    EXPECT_EQ(log.out_lines(), c.lines);
  }
}

TEST(PlatformInfoTest, ThreadsAskingTogetherShareOneQuery) {
  core::LogCapture log;
  // Atomic because the query may run on any of the threads, and on several at once if the sharing
  // failed.
  std::atomic<int> queries{0};
  PlatformInfo info([&] {
    ++queries;
    return std::optional<std::string>(fixture("reg_query_22000.txt"));
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { EXPECT_EQ(info.windows_version(), WindowsVersion::Windows11); });
  }
  // All threads must be joined before the count is read and before `info` goes; destroying a
  // joinable std::thread ends the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(queries, 1);
}

TEST(PlatformInfoTest, DistributionNameFromOsRelease) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  // PRETTY_NAME is taken first, even when NAME and VERSION are there too. Without it the two are
  // joined, "Fedora" and "39 (Workstation Edition)", and NAME alone will do; an ID by itself gives
  // no name. Quotes of either kind are removed and backslash escapes resolved.
  const Case cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
       "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\r\nVERSION='39 (Workstation Edition)'\r\n", "Fedora 39 (Workstation Edition)"},
      {"ID=arch\nNAME=\"Arch Linux\"\n", "Arch Linux"},
      {"PRETTY_NAME=\"A \\\"quoted\\\" \\\\ name\"", "A \"quoted\" \\ name"},
      // An empty value names nothing; the later key stands.
      {"PRETTY_NAME=\"\"\nNAME=Alpine\n", "Alpine"},
      {"# a comment\nID=nameless\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(os_release_name(c.text), c.name) << c.text;
}

TEST(PlatformInfoTest, OnLinuxTheDistributionAndKernelWithoutTheRegistry) {
  core::LogCapture log;
  int queries = 0;
  // The registry callable would answer 22631, a Windows 11 build, so the Unknown version below
  // shows that a Linux answer keeps it from being asked.
  PlatformInfo info(
      [&] {
        ++queries;
        return std::optional<std::string>("CurrentBuildNumber REG_SZ 22631");
      },
      [] {
        return std::optional<LinuxSystem>(LinuxSystem{"Debian GNU/Linux 12", "6.1.0"});
      });
  EXPECT_EQ(info.running_on(), "Debian GNU/Linux 12, kernel: 6.1.0");
  EXPECT_EQ(info.platform_name(), "Debian GNU/Linux 12");
  EXPECT_EQ(info.windows_version(), WindowsVersion::Unknown);
  EXPECT_EQ(info.windows_build_number(), std::nullopt);
  EXPECT_EQ(queries, 0);
  // Four questions were asked, yet each line appears once, the kernel first.
  EXPECT_EQ(log.out_lines(), (std::vector<std::string>{
                                 "[Platform] Detected Linux kernel: 6.1.0",
                                 "[Platform] Linux distribution detected: Debian GNU/Linux 12"}));
}

TEST(PlatformInfoTest, ThisSystemIsNamedWithItsKernel) {
  // Asks the real machine, so this test needs a Linux system whose distribution can be named.
  const std::optional<LinuxSystem> system = linux_query()();
  ASSERT_TRUE(system);
  EXPECT_FALSE(system->distribution.empty());
  EXPECT_NE(system->distribution, "Unknown");
  // The kernel publishes its release here with a line end, which getline removes before the
  // comparison.
  std::ifstream release("/proc/sys/kernel/osrelease");
  std::string kernel;
  std::getline(release, kernel);
  EXPECT_EQ(system->kernel, kernel);
}

TEST(PlatformInfoTest, NoRegistryToolHereSoNothingRuns) {
  platform::sim::SimProcesses processes;
  const RegistryQuery query = registry_query(processes);
  // The query has to be called, since building it would start nothing in any case.
  EXPECT_EQ(query(), std::nullopt);
  EXPECT_TRUE(processes.starts().empty());
}

}  // namespace
}  // namespace quillet::commands
