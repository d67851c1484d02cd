// The proxy and storage-folder commands through the dispatcher: defaults,
// settings stored as given, the password never in clear text on disk, a
// failed write, and the data folder's path answered without creating it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "storage/proxy_config.h"

namespace quillet::commands {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandFixture;

// Sends proxy settings through the commands and compares the answers as exact JSON text, then
// checks what became of them on disk. A setting passes from the command to the proxy store, which
// writes proxy.json in the data folder, and reads are answered with the password in clear. Each
// test has its own fixture, and some change the folder behind the store's back to provoke a
// failure or an absence.
class ProxyCommandsTest : public ::testing::Test {
 protected:
  ProxyCommandsTest() { add_all_commands(f.dispatcher); }
  CommandFixture f;
};

TEST_F(ProxyCommandsTest, SettingsAreStoredAsGivenAndReadBackAfterARestart) {
  EXPECT_EQ(f.invoke("get_proxy_config")->json(), R"({"enabled":false,"url":""})");
  struct Case {
    std::string config;
    std::string stored;
  };
  // Each call replaces the settings as a whole: the user name and password of the third case are
  // gone after the fourth, which names neither a password nor a real user. A null counts as
  // absent, unknown keys are dropped, and the address is stored without being checked.
  for (const Case& c : std::vector<Case>{
           {"{}", R"({"enabled":false,"url":""})"},
           {R"({"enabled":true,"url":"no address at all","extra":1})",
            R"({"enabled":true,"url":"no address at all"})"},
           {R"({"enabled":true,"url":"http://p:8080","username":"me","password":"s3cret!"})",
            R"({"enabled":true,"url":"http://p:8080","username":"me","password":"s3cret!"})"},
           {R"({"enabled":true,"url":"http://p:8080","username":null})",
            R"({"enabled":true,"url":"http://p:8080"})"},
       }) {
    SCOPED_TRACE(c.config);
    const auto reply = f.invoke("set_proxy_config", R"({"config":)" + c.config + "}");
    EXPECT_TRUE(reply->ok());
    EXPECT_EQ(reply->json(), "null");
    EXPECT_EQ(f.invoke("get_proxy_config")->json(), c.stored);
    // A second store on the same folder knows just what was written. It needs the same protection
    // object to turn the stored password back.
    storage::ProxyConfigStore restarted(f.files.dir_.path(), f.proxy_protection, f.files.clock);
    EXPECT_EQ(restarted.current_proxy_config(), f.proxy.current_proxy_config());
  }
}

TEST_F(ProxyCommandsTest, ThePasswordNeverReachesTheFileInClearText) {
  ASSERT_EQ(
      f.invoke("set_proxy_config", R"({"config":{"enabled":true,"url":"u","password":"s3cret!"}})")
          ->json(),
      "null");
  const auto file = f.files.read("proxy.json");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->find("s3cret!"), std::string::npos) << *file;
  EXPECT_EQ(f.invoke("get_proxy_config")->json(),
            R"({"enabled":true,"url":"u","password":"s3cret!"})");
}

TEST_F(ProxyCommandsTest, AFailedWriteAnswersItsTextAndKeepsTheSettings) {
  f.invoke("set_proxy_config", R"({"config":{"enabled":true,"url":"kept"}})");
  fs::remove(f.files.file("proxy.json"));
  fs::create_directory(f.files.file("proxy.json"));
  // The content matters: an empty folder could be cleared away by a plain remove, while a filled
  // one blocks the file's place and makes the write fail.
  fs::create_directory(f.files.file("proxy.json") / "inside");
  const auto reply = f.invoke("set_proxy_config", R"({"config":{"url":"lost"}})");
  EXPECT_FALSE(reply->ok());
  EXPECT_FALSE(reply->json().starts_with(R"("Lock error)")) << reply->json();
  // The old settings stay in force in memory too, so a failed write does not leave the answers
  // ahead of the disk.
  EXPECT_EQ(f.invoke("get_proxy_config")->json(), R"({"enabled":true,"url":"kept"})");

  EXPECT_EQ(f.invoke("set_proxy_config", R"({"config":5})")->json(),
            shell::json_string("invalid args `config` for command `set_proxy_config`: invalid "
                               "type: integer `5`, expected struct ProxyConfig"));
}

TEST_F(ProxyCommandsTest, TheStorageFolderIsNamedNotCreated) {
  // Removed first, so that the folder can exist at the end only if the command made it.
  fs::remove_all(f.files.dir_.path());
  const auto reply = f.invoke("get_storage_directory");
  EXPECT_TRUE(reply->ok());
  EXPECT_EQ(reply->json(), shell::json_string(f.files.dir_.path().string()));
  EXPECT_FALSE(fs::exists(f.files.dir_.path()));
}

}  // namespace
}  // namespace quillet::commands
