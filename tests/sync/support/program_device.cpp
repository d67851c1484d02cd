/*
 * Runs the built program as a child process and drives it over a WebSocket, then checks what it
 * and the other devices hold. start launches it, waits for the line that announces its address and
 * connects; from then on incoming messages are queued under mutex_, and invoke picks out the reply
 * that carries its id. Commands therefore need a successful start first. Standard output and
 * matched replies gather in output_, and standard error goes to one file per run; everything joins
 * them for failure messages and for the search for secrets at teardown.
 */
#include "sync/support/program_device.h"

#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>

#include "core/files.h"
#include "storage/root_file.h"
#include "storage/snippet.h"

namespace quillet::testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Bounds the wait for one line at start and for one reply. At start it applies to each line anew,
// so a program that keeps printing can take longer in total.
constexpr auto kLimit = 60s;

}  // namespace

ProgramDevice::ProgramDevice(fs::path home, std::string cloud_url)
    : home_(std::move(home)), cloud_url_(std::move(cloud_url)) {
  fs::create_directories(home_ / "run");
  // The XDG base directory rules want the runtime folder open to its owner alone; replace sets
  // that whatever the umask left.
  fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
}

ProgramDevice::~ProgramDevice() {
  stop();
}

::testing::AssertionResult ProgramDevice::start() {
  // Counted before the launch, so a run that fails to start still has its own error file, and
  // everything finds it by number.
  ++runs_;
  const fs::path errors = home_ / ("stderr-" + std::to_string(runs_) + ".txt");
  ChildOptions options;
  options.capture_output = true;
  // Home, data and runtime folders all lie under home_, so a restart finds the data of the run
  // before.
  options.environment = {{"HOME", home_.string()},
                         {"XDG_DATA_HOME", (home_ / "data").string()},
                         {"XDG_RUNTIME_DIR", (home_ / "run").string()},
                         {"DISPLAY", ""},
                         {"QUILLET_TEST_CLOUD_URL", cloud_url_}};
  // The shell only redirects standard error to the file. The two paths arrive as $0 and $1, so
  // they need no quoting of their own, and exec puts the program in the shell's place under the
  // same process id.
  process_ = ChildProcess::start({"/bin/sh", "-c", "exec \"$0\" --loopback-ui 2>\"$1\"",
                                  QUILLET_PAGE_PROGRAM, errors.string()},
                                 options);
  if (!process_) return ::testing::AssertionFailure() << "the program did not start";
  const std::string announce = "QUILLET_UI http://";
  std::optional<std::string> line;
  // Lines printed before the announcement are kept for failure messages. The loop ends with no
  // line when none arrives in time or the output ends.
  while ((line = process_->read_line(kLimit)) && !line->starts_with(announce)) {
    output_ += *line + "\n";
  }
  if (!line) return ::testing::AssertionFailure() << "no address: " << everything();
  // From "host:1/?token=abc" this takes "host:1" as the host and "abc" as the token. The token
  // runs to the end of the line, so nothing may follow it.
  const std::string address = line->substr(announce.size());
  const std::string host = address.substr(0, address.find('/'));
  const std::string token = address.substr(address.find("token=") + 6);
  auto socket =
      WebSocket::connect("ws://" + host + "/bridge?label=main&token=" + token, 10s,
                                  {[this](std::string message) {
                                     // Messages can arrive while invoke waits, so the queue is
                                     // touched only under the lock, and the notice makes invoke
                                     // look through it again.
                                     std::lock_guard lock(mutex_);
                                     messages_.push_back(std::move(message));
                                     arrived_.notify_all();
                                   },
                                   [](std::string) {}});
  if (!socket) return ::testing::AssertionFailure() << socket.error().text();
  socket_ = std::move(*socket);
  return ::testing::AssertionSuccess();
}

void ProgramDevice::disconnect() {
  if (socket_) socket_->close();
  socket_.reset();
  // Cleared after the socket is gone, so no message of the old connection is left for the next
  // run.
  std::lock_guard lock(mutex_);
  messages_.clear();
}

// Does nothing more once the process is gone, so the destructor may follow an explicit stop. The
// remaining output is read before the process object is dropped.
void ProgramDevice::stop() {
  disconnect();
  if (!process_) return;
  process_->stop();
  output_ += process_->read_all_output(5s);
  process_.reset();
}

// The negative id signals the whole process group, and the leading :: picks the system call over
// this method. Output still unread is not collected, unlike in stop.
void ProgramDevice::kill() {
  disconnect();
  if (!process_) return;
  ::kill(-process_->pid(), SIGKILL);
  (void)process_->wait(10s);
  process_.reset();
}

// Null means not connected or no reply in time. Messages that do not match stay queued until
// disconnect.
ProgramDevice::Json ProgramDevice::invoke(const std::string& command, Json args) {
  if (!socket_) return nullptr;
  const int id = ++last_id_;
  socket_->send(Json{{"t", "invoke"}, {"id", id}, {"cmd", command}, {"args", args}}.dump());
  std::unique_lock lock(mutex_);
  // Fixed once, so unrelated messages that wake the wait do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  for (;;) {
    // The queue is searched before the first wait, because the reply may have come between the
    // send and the lock.
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
      Json message = Json::parse(*it);
      if (message["t"] == "reply" && message["id"] == id) {
        output_ += *it + "\n";
        messages_.erase(it);
        return message;
      }
    }
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout) return nullptr;
  }
}

// A failure is recorded but does not end the test. A refused command still returns its "v", and a
// missing reply returns null.
ProgramDevice::Json ProgramDevice::value(const std::string& command, Json args) {
  const Json reply = invoke(command, std::move(args));
  if (!reply.is_object() || reply["ok"] != true) {
    // Why there was no reply (the program ended, a sanitizer's report): the
    // end of what it wrote.
    const std::string all = everything();
    constexpr std::size_t kTail = 6000;
    ADD_FAILURE() << command << ": " << reply.dump() << "\nThe program's last output:\n"
                  << (all.size() > kTail ? all.substr(all.size() - kTail) : all);
  }
  return reply.is_object() ? reply["v"] : Json();
}

// Takes an id from the same counter, so a late reply to it cannot be mistaken for that of a later
// invoke.
void ProgramDevice::send(const std::string& command, Json args) {
  if (!socket_) return;
  socket_->send(Json{{"t", "invoke"}, {"id", ++last_id_}, {"cmd", command}, {"args", args}}.dump());
}

::testing::AssertionResult ProgramDevice::sign_in(const std::string& email,
                                                  const std::string& password) {
  const Json login = invoke("auth_login", {{"email", email}, {"password", password}});
  // A reply can be ok while its value reports that the login failed, so both are checked.
  if (!login.is_object() || login["ok"] != true || login["v"]["success"] != true) {
    return ::testing::AssertionFailure() << login.dump();
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> ProgramDevice::ids(const std::string& list_command) {
  std::vector<std::string> ids;
  // Iterating over null gives nothing, so a missing reply ends as an empty list after value has
  // recorded the failure.
  for (const Json& entry : value(list_command)) ids.push_back(entry["id"]);
  return ids;
}

// Ordered by source and not by time: output and replies of all runs first, then the error files
// run by run. A file that cannot be read is skipped.
std::string ProgramDevice::everything() {
  std::string all = output_;
  for (int run = 1; run <= runs_; ++run) {
    auto text = core::read_file(home_ / ("stderr-" + std::to_string(run) + ".txt"));
    if (text) all += *text;
  }
  return all;
}

ProgramTest::ProgramTest() : program(home.path(), cloud.base_url()) {
  const auto now =
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  a->set_clock(now);
  b->set_clock(now);
  cloud.set_clock_offset(std::chrono::seconds(0));
}

void ProgramTest::TearDown() {
  // Stopped first so that what it writes while ending is searched too.
  program.stop();
  const std::string everything = program.everything();
  EXPECT_EQ(everything.find(kPassword), std::string::npos);
  for (const std::string& token : cloud.issued_tokens()) {
    // The first 16 characters are enough to match, so a token that was cut short in a log is also
    // found.
    EXPECT_EQ(everything.find(token.substr(0, 16)), std::string::npos) << token;
  }
  SyncTest::TearDown();
}

std::string ProgramTest::create_snippet(const std::string& name) {
  const Json created = program.value("create_snippet", {{"snippet",
                                                         {{"name", name},
                                                          {"abbreviation", "abbr-" + name},
                                                          {"content", "content of " + name},
                                                          {"tags", Json::array()}}}});
  return created.is_object() ? std::string(created["id"]) : std::string();
}

// Restarts first, so the program lists what it stored and not what it had in memory. It does not
// ask the program to sync, so a test must have let its changes reach the cloud before.
void ProgramTest::expect_everywhere(const std::vector<std::string>& ids) {
  EXPECT_TRUE(program.restart());
  EXPECT_THAT(program.ids(), ::testing::UnorderedElementsAreArray(ids));
  auto file = core::read_file(program.data_dir() / "snippets.json");
  EXPECT_TRUE(file && storage::parse_root<storage::SnippetData>(*file)) << "the program's file";
  // A device that joins now gets it all too.
  if (b->token.empty()) {
    EXPECT_TRUE(b->sign_in());
    EXPECT_TRUE(b->synced().success);
  }
  expect_both_hold(ids);
  auto cloud_copy =
      storage::parse_root<storage::SnippetData>(cloud_file("snippets.json").value_or(""));
  // Leaves only this helper, as the loop below needs the parsed copy; the calling test goes on.
  ASSERT_TRUE(cloud_copy) << "the cloud's copy";
  std::vector<std::string> in_cloud;
  for (const storage::Snippet& s : cloud_copy->snippets) in_cloud.push_back(s.id);
  EXPECT_THAT(in_cloud, ::testing::UnorderedElementsAreArray(ids));
}

}  // namespace quillet::testing_support
