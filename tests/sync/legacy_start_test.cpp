// The assembled program's first start on a data folder of the earlier
// per-profile layout: the migrated entries and settings are what the program
// lists and keeps when the user creates a snippet, and they reach a second
// device of the account through the cloud. The program runs with its loopback
// shell; the test speaks the page bridge's protocol to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "browser/websocket.h"
#include "core/files.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/root_file.h"
#include "support/child_process.h"
#include "sync/support/sync_device.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using ::testing::UnorderedElementsAre;

constexpr auto kLimit = 60s;
constexpr const char* kPassword = "a password of ann";

// The program with its pages' bridge, as the main window's page speaks it.
class Program {
 public:
  Program(const fs::path& home, const std::string& cloud_url) : errors_(home / "stderr.txt") {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    ChildOptions options;
    options.capture_output = true;
    options.environment = {{"HOME", home.string()},
                           {"XDG_DATA_HOME", (home / "data").string()},
                           {"XDG_RUNTIME_DIR", (home / "run").string()},
                           {"DISPLAY", ""},
                           {"QUILLET_TEST_CLOUD_URL", cloud_url}};
    process_ = ChildProcess::start({"/bin/sh", "-c", "exec \"$0\" --loopback-ui 2>\"$1\"",
                                    QUILLET_PAGE_PROGRAM, errors_.string()},
                                   options);
  }
  ~Program() {
    if (socket_) socket_->close();
  }

  // Waits for the program's address and connects as the main window.
  ::testing::AssertionResult connect() {
    if (!process_) return ::testing::AssertionFailure() << "the program did not start";
    const std::string announce = "QUILLET_UI http://";
    std::optional<std::string> line;
    while ((line = process_->read_line(kLimit)) && !line->starts_with(announce)) {
      output_ += *line + "\n";
    }
    if (!line) return ::testing::AssertionFailure() << "no address: " << errors();
    const std::string address = line->substr(announce.size());
    const std::string host = address.substr(0, address.find('/'));
    const std::string token = address.substr(address.find("token=") + 6);
    auto socket =
        browser::WebSocket::connect("ws://" + host + "/bridge?label=main&token=" + token, 10s,
                                    {[this](std::string message) {
                                       std::lock_guard lock(mutex_);
                                       messages_.push_back(std::move(message));
                                       arrived_.notify_all();
                                     },
                                     [](std::string) {}});
    if (!socket) return ::testing::AssertionFailure() << socket.error().text();
    socket_ = std::move(*socket);
    return ::testing::AssertionSuccess();
  }

  // A command's reply: {"ok": ..., "v": ...}; null when none came in time.
  Json invoke(const std::string& command, Json args = Json::object()) {
    const int id = ++last_id_;
    socket_->send(Json{{"t", "invoke"}, {"id", id}, {"cmd", command}, {"args", args}}.dump());
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    for (;;) {
      for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        Json message = Json::parse(*it);
        if (message["t"] == "reply" && message["id"] == id) {
          replies_ += *it + "\n";
          messages_.erase(it);
          return message;
        }
      }
      if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout) return nullptr;
    }
  }

  std::string errors() const {
    auto text = core::read_file(errors_);
    return text ? *text : "";
  }
  // Everything the program wrote and answered; the program ends.
  std::string everything() {
    if (socket_) socket_->close();
    socket_.reset();
    process_->stop();
    return output_ + process_->read_all_output(5s) + errors() + replies_;
  }

 private:
  fs::path errors_;
  std::unique_ptr<ChildProcess> process_;
  std::unique_ptr<browser::WebSocket> socket_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> messages_;
  std::string output_;
  std::string replies_;
  int last_id_ = 0;
};

template <class Root>
void write_root(const fs::path& file, const Root& root) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(core::write_file_atomic(file, *storage::serialize_root(root)));
}

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& entry : list) ids.push_back(entry["id"]);
  return ids;
}

// Work (the current profile, with the user's settings and owner id) and Home.
void write_legacy_folder(const fs::path& data) {
  fs::create_directories(data);
  ASSERT_TRUE(core::write_file_atomic(
      data / "profiles.json", R"({"profiles": ["Work", "Home"], "currentProfile": "Work"})"));
  storage::SnippetData work = storage::default_snippet_data();
  work.snippets.push_back(make_snippet("w1", "wsig"));
  work.settings.trigger_delay = 250;
  work.settings.max_suggestions = 9;
  work.owner_id = kSyncUser;
  write_root(data / "profiles" / "Work" / "snippets.json", work);
  storage::PowerSnippetData power;
  storage::PowerSnippet p1;
  p1.id = "p1";
  p1.abbreviation = "pw1";
  p1.created_at = p1.updated_at = "2026-01-01T00:00:00+00:00";
  power.snippets.push_back(p1);
  write_root(data / "profiles" / "Work" / "power_snippets.json", power);

  storage::SnippetData home = storage::default_snippet_data();
  home.snippets.push_back(make_snippet("h1", "hsig"));
  write_root(data / "profiles" / "Home" / "snippets.json", home);
  storage::GeniusSnippetData genius;
  storage::GeniusSnippet g1;
  g1.id = "g1";
  g1.abbreviation = "gen1";
  g1.created_at = g1.updated_at = "2026-01-01T00:00:00+00:00";
  genius.snippets.push_back(g1);
  write_root(data / "profiles" / "Home" / "genius_snippets.json", genius);
}

TEST_F(SyncTest, TheFirstStartAfterAMigrationListsAndKeepsTheMigratedEntries) {
  TempDir home;
  const fs::path data = home.path() / "data" / "quillet";
  write_legacy_folder(data);
  Program program(home.path(), cloud.base_url());
  ASSERT_TRUE(program.connect());

  const Json snippets = program.invoke("get_all_snippets");
  ASSERT_TRUE(snippets["ok"]) << snippets.dump();
  EXPECT_THAT(ids_of(snippets["v"]), UnorderedElementsAre("w1", "h1"));
  EXPECT_THAT(ids_of(program.invoke("get_all_genius_snippets")["v"]), UnorderedElementsAre("g1"));
  EXPECT_THAT(ids_of(program.invoke("get_all_power_snippets")["v"]), UnorderedElementsAre("p1"));
  const Json settings = program.invoke("get_settings");
  EXPECT_EQ(settings["v"]["triggerDelay"], 250) << settings.dump();
  EXPECT_EQ(settings["v"]["maxSuggestions"], 9);

  const Json created = program.invoke(
      "create_snippet",
      {{"snippet",
        {{"name", "New"}, {"abbreviation", "nsig"}, {"content", "new"}, {"tags", Json::array()}}}});
  ASSERT_TRUE(created["ok"]) << created.dump();
  const std::string created_id = created["v"]["id"];
  auto file = storage::parse_root<storage::SnippetData>(*core::read_file(data / "snippets.json"));
  ASSERT_TRUE(file) << file.error().text();
  std::vector<std::string> in_file;
  for (const storage::Snippet& s : file->snippets) in_file.push_back(s.id);
  EXPECT_THAT(in_file, UnorderedElementsAre("w1", "h1", created_id));
  EXPECT_EQ(file->settings.trigger_delay, 250u);
  EXPECT_EQ(file->settings.max_suggestions, 9u);
  EXPECT_EQ(file->owner_id, kSyncUser);
  EXPECT_TRUE(storage::parse_root<storage::GeniusSnippetData>(
      *core::read_file(data / "genius_snippets.json")));
  EXPECT_TRUE(storage::parse_root<storage::PowerSnippetData>(
      *core::read_file(data / "power_snippets.json")));
  EXPECT_FALSE(fs::exists(data / "profiles.json"));

  // The program signs in and syncs; the account's other device gets it all.
  const Json login =
      program.invoke("auth_login", {{"email", "ann@example.com"}, {"password", kPassword}});
  ASSERT_TRUE(login["ok"] && login["v"]["success"]) << login.dump() << program.errors();
  const Json synced = program.invoke("sync_now");
  ASSERT_TRUE(synced["ok"]) << synced.dump();
  EXPECT_TRUE(synced["v"]["success"]) << synced.dump();
  ASSERT_TRUE(b->sign_in());
  ASSERT_TRUE(b->synced().success);
  EXPECT_THAT(b->snippet_ids(), UnorderedElementsAre("w1", "h1", created_id));
  EXPECT_THAT(b->snippet_ids_after_restart(), UnorderedElementsAre("w1", "h1", created_id));
  EXPECT_TRUE(b->files_read());
  auto genius_b = b->store.storage->snapshot_genius_snippets();
  ASSERT_TRUE(genius_b);
  ASSERT_EQ(genius_b->size(), 1u);
  EXPECT_EQ(genius_b->front().id, "g1");
  auto settings_b = b->store.storage->current_settings();
  ASSERT_TRUE(settings_b);
  EXPECT_EQ(settings_b->trigger_delay, 250u);

  auth::LinuxDeviceIdentity identity;
  const std::string fingerprint = auth::device_fingerprint(identity);
  const std::string everything = program.everything();
  EXPECT_EQ(everything.find(kPassword), std::string::npos);
  EXPECT_EQ(everything.find(fingerprint), std::string::npos);
  for (const std::string& token : cloud.issued_tokens()) {
    EXPECT_EQ(everything.find(token.substr(0, 16)), std::string::npos) << token;
  }
}

}  // namespace
}  // namespace quillet::testing_support
