// The assembled program as one device of the account, for the sync tests: the
// page tests' build of it (its cloud is the test's fake), started with its
// loopback shell on a home folder of its own, driven through its page bridge
// as the main window's page drives it. It can be ended, killed and started
// again on the same folder, as a user's machine would be.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "support/child_process.h"
#include "support/websocket_client.h"
#include "support/temp_dir.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {

class ProgramDevice {
 public:
  using Json = nlohmann::json;

  ProgramDevice(std::filesystem::path home, std::string cloud_url);
  ~ProgramDevice();

  // Starts the program and connects as the main window.
  ::testing::AssertionResult start();
  // Ends it as a user's quit would (its process group, SIGTERM first).
  void stop();
  // Ends it at once, with SIGKILL: a crash, a power cut.
  void kill();
  ::testing::AssertionResult restart() {
    stop();
    return start();
  }

  // A command's reply: {"ok": ..., "v": ...}; null when none came in time.
  Json invoke(const std::string& command, Json args = Json::object());
  // The reply's value of a command that must succeed.
  Json value(const std::string& command, Json args = Json::object());
  // The command sent without waiting for its reply.
  void send(const std::string& command, Json args = Json::object());

  // Signs in as the account of the test's fake cloud.
  ::testing::AssertionResult sign_in(const std::string& email, const std::string& password);
  // The ids the program lists of one kind ("get_all_snippets", ...).
  std::vector<std::string> ids(const std::string& list_command = "get_all_snippets");

  std::filesystem::path data_dir() const { return home_ / "data" / "quillet"; }
  // Everything the program wrote and answered, over every run.
  std::string everything();

 private:
  void disconnect();

  std::filesystem::path home_;
  std::string cloud_url_;
  std::unique_ptr<ChildProcess> process_;
  std::unique_ptr<WebSocket> socket_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> messages_;
  std::string output_;
  int last_id_ = 0;
  int runs_ = 0;
};

// The program as device P beside the in-process devices a and b, all of one
// account, with the clocks of a, b and the cloud set to the machine's (the
// program's). P is signed in by the test.
class ProgramTest : public SyncTest {
 protected:
  using Json = nlohmann::json;
  static constexpr const char* kEmail = "ann@example.com";
  static constexpr const char* kPassword = "a password of ann";

  ProgramTest();
  void TearDown() override;

  // A snippet made through the program's command; its id.
  std::string create_snippet(const std::string& name);
  // Every device (b signed in and synced first when the test did not use it),
  // after a restart for the program and the in-process ones alike, lists
  // exactly these snippet ids, their files read, and the cloud copy holds
  // them.
  void expect_everywhere(const std::vector<std::string>& ids);

  TempDir home;
  ProgramDevice program;
};

}  // namespace quillet::testing_support
