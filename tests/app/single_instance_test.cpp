// The instance registration in one process: the folder and names, claiming,
// a second claim that finds the first, hand-overs with their launch, release
// and claiming again, a leftover socket, no running instance, a peer of
// another user, and a listener of another user.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "support/temp_dir.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using namespace std::chrono_literals;

TEST(InstanceFolderTest, DisplayKeys) {
  EXPECT_EQ(display_key(nullptr), "none");
  EXPECT_EQ(display_key(""), "none");
  EXPECT_EQ(display_key(":0"), "_0");
  EXPECT_EQ(display_key(":0.0"), "_0");
  EXPECT_EQ(display_key(":1.2"), "_1");
  EXPECT_EQ(display_key("localhost:10.0"), "localhost_10");
  EXPECT_EQ(display_key("host.lan:1"), "host_lan_1");
  EXPECT_EQ(display_key("../x"), "___x");
  const InstancePaths paths = instance_paths("/run/user/1000", "_0");
  EXPECT_EQ(paths.lock, "/run/user/1000/quillet-_0.lock");
  EXPECT_EQ(paths.socket, "/run/user/1000/quillet-_0.sock");
}

TEST(InstanceFolderTest, RuntimeFolderOrAFolderOfOurOwn) {
  TempDir temp;
  const uid_t uid = ::geteuid();
  EXPECT_EQ(instance_folder("/run/user/7", temp.path(), uid).value(), "/run/user/7");

  const fs::path own = temp.path() / ("quillet-" + std::to_string(uid));
  for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/run"}) {
    EXPECT_EQ(instance_folder(runtime, temp.path(), uid).value(), own);
  }
  struct stat info {};
  ASSERT_EQ(::lstat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Anything but a 0700 folder of this user is refused.
  ::chmod(own.c_str(), 0755);
  EXPECT_FALSE(instance_folder(nullptr, temp.path(), uid).ok());
  fs::remove(own);
  fs::create_symlink(temp.path(), own);
  EXPECT_FALSE(instance_folder(nullptr, temp.path(), uid).ok());
  fs::remove(own);
  std::ofstream(own) << "file";
  EXPECT_FALSE(instance_folder(nullptr, temp.path(), uid).ok());
  fs::remove(own);
  EXPECT_FALSE(instance_folder(nullptr, temp.path(), uid + 1).ok());  // not that user's folder
}

// Hand-overs received by a registration, waited for by the test.
class Received {
 public:
  InstanceRegistration::LaunchHandler handler() {
    return [this](SecondLaunch launch) {
      std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
      changed_.notify_all();
    };
  }
  std::vector<SecondLaunch> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return launches_.size() >= count; });
    return launches_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SecondLaunch> launches_;
};

class RegistrationTest : public ::testing::Test {
 protected:
  RegistrationTest() : paths(instance_paths(folder.path(), "_0")) {}

  TempDir folder;
  InstancePaths paths;
  Received received;
};

TEST_F(RegistrationTest, ASecondClaimFindsTheFirstAndHandsOver) {
  InstanceRegistration first(paths, received.handler());
  ASSERT_EQ(first.claim().value(), InstanceRegistration::Claim::ours);
  EXPECT_EQ(first.claim().value(), InstanceRegistration::Claim::ours);
  EXPECT_TRUE(first.held());

  InstanceRegistration second(paths, {});
  EXPECT_EQ(second.claim().value(), InstanceRegistration::Claim::held_elsewhere);
  EXPECT_FALSE(second.held());

  const SecondLaunch launch{{"--flag", "", "two words", "caf\xc3\xa9"}, "/home/user/work dir"};
  ASSERT_TRUE(hand_over(paths, launch, 5s).ok());
  ASSERT_TRUE(hand_over(paths, SecondLaunch{{}, "/"}, 5s).ok());
  EXPECT_EQ(received.wait_for(2), (std::vector<SecondLaunch>{launch, SecondLaunch{{}, "/"}}));

  // Let go, the registration can be claimed by the other, and back.
  first.release();
  EXPECT_FALSE(fs::exists(paths.socket));
  EXPECT_EQ(second.claim().value(), InstanceRegistration::Claim::ours);
  EXPECT_EQ(first.claim().value(), InstanceRegistration::Claim::held_elsewhere);
  second.release();
  EXPECT_EQ(first.claim().value(), InstanceRegistration::Claim::ours);
  ASSERT_TRUE(hand_over(paths, launch, 5s).ok());
  EXPECT_EQ(received.wait_for(3).size(), 3u);
}

TEST_F(RegistrationTest, ALeftoverSocketFileIsReplaced) {
  std::ofstream(paths.socket) << "left by a crash";
  InstanceRegistration registration(paths, received.handler());
  ASSERT_EQ(registration.claim().value(), InstanceRegistration::Claim::ours);
  ASSERT_TRUE(hand_over(paths, SecondLaunch{{"x"}, "/"}, 5s).ok());
  EXPECT_EQ(received.wait_for(1).size(), 1u);
}

TEST_F(RegistrationTest, NoRunningInstanceToHandOverTo) {
  const core::Status handed = hand_over(paths, SecondLaunch{}, 100ms);
  ASSERT_FALSE(handed.ok());
  EXPECT_EQ(handed.error().text(),
            "Failed to reach the running instance: No such file or directory (os error 2)");
}

TEST_F(RegistrationTest, APathTooLongForASocketIsAnError) {
  const InstancePaths long_paths = instance_paths(folder.path() / std::string(120, 'x'), "_0");
  InstanceRegistration registration(long_paths, {});
  EXPECT_FALSE(registration.claim().ok());
}

TEST_F(RegistrationTest, ConnectionsOfAnotherUserAreNotServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A folder that the other user may enter, so the socket's own permissions
  // are all that stands in the way... and the peer check behind them.
  ::chmod(folder.path().c_str(), 0777);
  InstanceRegistration registration(paths, received.handler());
  ASSERT_EQ(registration.claim().value(), InstanceRegistration::Claim::ours);
  ::chmod(paths.socket.c_str(), 0777);

  // The child makes system calls only (it is forked from a threaded process).
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, paths.socket.c_str());
  const char message[] = "/\0intruder\0";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    if (::send(fd, message, sizeof message - 1, MSG_NOSIGNAL) < 0) ::_exit(1);
    ::shutdown(fd, SHUT_WR);
    char answer[8];
    pollfd p{fd, POLLIN, 0};
    const bool answered = ::poll(&p, 1, 2000) == 1 && ::read(fd, answer, sizeof answer) > 0;
    ::_exit(answered ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The registration still serves its own user.
  ASSERT_TRUE(hand_over(paths, SecondLaunch{{"mine"}, "/"}, 5s).ok());
  const std::vector<SecondLaunch> launches = received.wait_for(1);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches.front().args, std::vector<std::string>{"mine"});
}

// Another user who listens on the socket first (in a runtime folder open to
// all) gets nothing of the launch, and the launch is not taken for handed over.
TEST_F(RegistrationTest, AListenerOfAnotherUserGetsNoLaunch) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ::chmod(folder.path().c_str(), 0777);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, paths.socket.c_str());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child makes system calls only (it is forked from a threaded process);
  // it ends with 0 when it received bytes, and answers as an instance does.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
      ::_exit(2);
    }
    (void)!::write(ready[1], "r", 1);
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1) ::_exit(4);
    const int client = ::accept(fd, nullptr, nullptr);
    char buffer[256];
    ssize_t total = 0;
    for (;;) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 2000) != 1) break;
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      total += n;
    }
    (void)::send(client, "ok\n", 3, MSG_NOSIGNAL);
    ::_exit(total > 0 ? 0 : 1);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  const core::Status handed = hand_over(paths, SecondLaunch{{"mine"}, "/home/user/private"}, 5s);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the other user received the launch";
  EXPECT_FALSE(handed.ok());
}

}  // namespace
}  // namespace quillet::app
