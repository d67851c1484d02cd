/*
 * Runs ProxyConfigStore against real files in a temporary folder: a test puts proxy.json into some
 * state, makes a store, then compares the store's answers with what is left on disk. Stores made
 * by store() share the fixture's key protection and clock, so a second one can open what the first
 * one sealed, which is how a restart is played. A password is sealed on its way into the file,
 * while a clear one under the older key is still read. Tests that check logging set up the
 * LogCapture before the settings are first asked for, because loading is what logs.
 */
#include "storage/proxy_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_write.h"
#include "core/log.h"
#include "support/temp_dir.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;
using crypto::SecretBytes;
using testing_support::TempDir;

class ProxyConfigTest : public ::testing::Test {
 protected:
  // The fixture only names this folder and does not create it, so a test that skips write() starts
  // without one. The key file lives beside it under config, which lets a test delete either and
  // keep the other.
  fs::path data_dir() const { return dir_.path() / "data"; }
  fs::path file() const { return data_dir() / "proxy.json"; }

  // The folder has to come first, since an ofstream makes no directories and would fail without a
  // word. The temporary stream closes at the end of its statement, so the bytes are on disk before
  // a store looks.
  void write(std::string_view text) const {
    fs::create_directories(data_dir());
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
  }
  // Gives nullopt when the file cannot be opened, so has_value() also serves as the check that
  // proxy.json exists.
  std::optional<std::string> read() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // A store as at the start of the program.
  ProxyConfigStore store() { return ProxyConfigStore(data_dir(), protection_, clock_); }
  // The data folder must exist, because the directory iterator throws on a missing one. Only the
  // start of the name is compared, so the rest may vary.
  std::vector<fs::path> moved_aside() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(data_dir())) {
      if (entry.path().filename().string().starts_with("proxy.json.unreadable-")) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  static ProxyConfig config(bool enabled, std::string url, std::optional<std::string> username,
                            std::optional<std::string> password) {
    ProxyConfig c{enabled, std::move(url), std::move(username), std::nullopt};
    if (password) c.password = SecretBytes::from_text(*password);
    return c;
  }
  // The reply of get_proxy_config.
  static std::string reply(const ProxyConfig& c) {
    // The reply carries the password in clear, unlike the file, and its compact form allows whole
    // strings to be compared.
    return *core::to_compact(core::write_record(c));
  }

  // Must stay the first field: members are built in the order of declaration, and protection_
  // takes its path from here.
  TempDir dir_;
  UserKeyProtection protection_{dir_.path() / "config" / "proxy-password.key"};
  core::VirtualClock clock_{core::UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 1))};
};

TEST_F(ProxyConfigTest, ReadsTheFile) {
  struct Case {
    const char* text;
    ProxyConfig expected;
    bool moved_aside;
  };
  const std::vector<Case> cases = {
      {R"({"enabled":true})", config(true, "", std::nullopt, std::nullopt), false},
      {R"({"enabled":true,"url":"http://p:8080","username":"u","password":"legacy"})",
       config(true, "http://p:8080", "u", "legacy"), false},
      {R"({"url":"socks5://h","username":null,"password":null,"extra":{"a":[1]}})",
       config(false, "socks5://h", std::nullopt, std::nullopt), false},
      {R"([true,"http://p","u"])", config(true, "http://p", "u", std::nullopt), false},
      {R"({})", config(false, "", std::nullopt, std::nullopt), false},
      {R"({"enabled":true,"enabled":false})", ProxyConfig{}, true},
      {R"({"url":"a","password":"x","password":"y"})", ProxyConfig{}, true},
      {R"({"enabled":"yes"})", ProxyConfig{}, true},
      {R"(not json)", ProxyConfig{}, true},
      {"\xEF\xBB\xBF{}", ProxyConfig{}, true},
      {"", ProxyConfig{}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this, files moved aside by an earlier case would be counted again in this one.
    fs::remove_all(data_dir());
    write(c.text);
    core::LogCapture log;
    EXPECT_EQ(store().current_proxy_config(), c.expected);
    EXPECT_EQ(moved_aside().size(), c.moved_aside ? 1u : 0u);
    EXPECT_EQ(read().has_value(), !c.moved_aside) << "an unusable file is kept aside, not reused";
  }
}

TEST_F(ProxyConfigTest, NoFileGivesTheDefaultsAndWritesNothing) {
  auto proxies = store();
  const ProxyConfig current = proxies.current_proxy_config();
  EXPECT_EQ(current, ProxyConfig{});
  // An absent username and password are left out of the reply, not written as null.
  EXPECT_EQ(reply(current), R"({"enabled":false,"url":""})");
  EXPECT_EQ(proxies.enabled_proxy_url(), std::nullopt);
  EXPECT_FALSE(read().has_value());
}

TEST_F(ProxyConfigTest, TheFirstLoadRemovesStaleTemporaryFiles) {
  write(R"({"enabled": true})");
  std::ofstream(data_dir() / ".proxy.json.tmp-k2J9xq") << "{";
  // The store is made and loaded here, so the leftover may be looked for only after this line.
  EXPECT_TRUE(store().current_proxy_config().enabled);
  EXPECT_FALSE(fs::exists(data_dir() / ".proxy.json.tmp-k2J9xq"));
}

TEST_F(ProxyConfigTest, SavedPasswordIsNeverInTheFileInClear) {
  const ProxyConfig given = config(true, "http://proxy.example:3128", "alice", "s3cret-pass");
  {
    // The scope ends the first store, so the later comparison can only be met from the file.
    auto proxies = store();
    ASSERT_TRUE(proxies.save(given).ok());
    EXPECT_EQ(proxies.current_proxy_config(), given);
    EXPECT_EQ(reply(proxies.current_proxy_config()),
              R"({"enabled":true,"url":"http://proxy.example:3128","username":"alice",)"
              R"("password":"s3cret-pass"})");
  }
  const std::string text = *read();
  EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
  // The new key does not match this search: in "protectedPassword" no quote stands right before
  // the second word, and its P is a capital.
  EXPECT_EQ(text.find("\"password\""), std::string::npos);
  // Only the start is compared, because the sealed text after it differs from one seal to the
  // next.
  EXPECT_TRUE(
      text.starts_with("{\n  \"enabled\": true,\n  \"url\": \"http://proxy.example:3128\",\n"
                       "  \"username\": \"alice\",\n  \"protectedPassword\": \""))
      << text;
  EXPECT_EQ(store().current_proxy_config(), given) << "read back after a restart";
}

TEST_F(ProxyConfigTest, LegacyClearPasswordIsSealedAtTheNextSave) {
  write(R"({"enabled":true,"url":"http://p","password":"old-clear"})");
  auto proxies = store();
  ProxyConfig current = proxies.current_proxy_config();
  ASSERT_EQ(current, config(true, "http://p", std::nullopt, "old-clear"));
  ASSERT_TRUE(proxies.save(current).ok());
  EXPECT_EQ(read()->find("old-clear"), std::string::npos);
  EXPECT_EQ(store().current_proxy_config(), current);
}

TEST_F(ProxyConfigTest, SaveWithoutCredentialsDropsThem) {
  auto proxies = store();
  ASSERT_TRUE(proxies.save(config(true, "http://p", "u", "pw")).ok());
  ASSERT_TRUE(proxies.save(ProxyConfig{}).ok());
  // Both credential keys from the first save must be gone entirely, and the text ends at the brace
  // without a line break.
  EXPECT_EQ(*read(), "{\n  \"enabled\": false,\n  \"url\": \"\"\n}");
  EXPECT_EQ(proxies.current_proxy_config(), ProxyConfig{});
}

TEST_F(ProxyConfigTest, PasswordThatCannotBeOpenedLeavesTheRestInForce) {
  {
    auto proxies = store();
    ASSERT_TRUE(proxies.save(config(true, "http://p", "u", "pw-on-the-old-machine")).ok());
  }
  const std::string saved = *read();
  fs::remove_all(dir_.path() / "config");  // the key stays behind on the old machine
  UserKeyProtection new_machine(dir_.path() / "config" / "proxy-password.key");
  // Sealing something gives the new machine a key of its own at the same path, so the load below
  // meets a wrong key, not a missing one.
  ASSERT_TRUE(new_machine.protect(SecretBytes::from_text("x")).ok());

  core::LogCapture log;
  ProxyConfigStore proxies(data_dir(), new_machine, clock_);
  EXPECT_EQ(proxies.current_proxy_config(), config(true, "http://p", "u", std::nullopt));
  ASSERT_EQ(log.err_lines().size(), 1u);
  const std::string line = log.err_lines()[0];
  EXPECT_TRUE(line.starts_with("[Data] ")) << line;
  EXPECT_EQ(line.find("pw-on-the-old-machine"), std::string::npos);
  // 22 is the length of the searched text: 19 for the quoted key, then colon, space and the
  // opening quote. The sealed value therefore starts right there and runs to the next quote.
  const auto sealed_start = saved.find("\"protectedPassword\": \"") + 22;
  const std::string sealed =
      saved.substr(sealed_start, saved.find('"', sealed_start) - sealed_start);
  EXPECT_EQ(line.find(sealed), std::string::npos);
  EXPECT_EQ(*read(), saved) << "the file stays as it was until the next save";
  EXPECT_TRUE(moved_aside().empty());
}

TEST_F(ProxyConfigTest, FailedSaveKeepsTheOldSettings) {
  auto proxies = store();
  const ProxyConfig old = config(true, "http://old", std::nullopt, "old-pw");
  ASSERT_TRUE(proxies.save(old).ok());

  // The data folder turns into a plain file: proxy.json cannot be written.
  fs::remove_all(data_dir());
  std::ofstream(data_dir()) << "in the way";
  const auto failed = proxies.save(config(true, "http://new", std::nullopt, std::nullopt));
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().text().find("(os error "), std::string::npos) << failed.error().text();
  // The file is gone by now, so the old settings can only come from memory: a failed save must not
  // replace them.
  EXPECT_EQ(proxies.current_proxy_config(), old);
  EXPECT_EQ(proxies.enabled_proxy_url(), "http://old");

  // Sealing fails: nothing is written and memory keeps the old settings.
  fs::remove(data_dir());
  UserKeyProtection nowhere(std::nullopt);
  ProxyConfigStore sealing_fails(data_dir(), nowhere, clock_);
  const auto refused = sealing_fails.save(config(true, "http://p", std::nullopt, "pw"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().text().starts_with("Failed to protect the proxy password: "));
  EXPECT_EQ(sealing_fails.current_proxy_config(), ProxyConfig{});
  EXPECT_FALSE(read().has_value());
  // Without a password there is nothing to seal, so the same store can save after all. The data
  // folder was removed above, so this save also has to make it again.
  EXPECT_TRUE(sealing_fails.save(config(true, "http://p", std::nullopt, std::nullopt)).ok());
}

TEST_F(ProxyConfigTest, UnusableFileIsKeptAsideWhenTheNextSaveWrites) {
  // Both values agree, yet the repeated key alone makes the file unusable.
  write(R"({"enabled":true,"enabled":true})");
  core::LogCapture log;
  auto proxies = store();
  EXPECT_EQ(proxies.current_proxy_config(), ProxyConfig{});
  ASSERT_EQ(log.err_lines().size(), 1u);
  EXPECT_TRUE(log.err_lines()[0].starts_with("[Data] ")) << log.err_lines()[0];
  ASSERT_TRUE(proxies.save(config(true, "http://p", std::nullopt, std::nullopt)).ok());
  const auto aside = moved_aside();
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream in(aside[0]);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, R"({"enabled":true,"enabled":true})");
}

TEST_F(ProxyConfigTest, EnabledProxyUrl) {
  struct Case {
    ProxyConfig config;
    std::optional<std::string> url;
  };
  const std::vector<Case> cases = {
      {config(true, "http://p:1", "u", "pw"), "http://p:1"},
      {config(true, "not an address", std::nullopt, std::nullopt), "not an address"},
      {config(false, "http://p:1", std::nullopt, std::nullopt), std::nullopt},
      {config(true, "", std::nullopt, std::nullopt), std::nullopt},
  };
  // One store serves all cases, so each answer must follow the latest save. The url is passed on
  // unchecked; being disabled or having an empty url gives nullopt.
  auto proxies = store();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.url);
    ASSERT_TRUE(proxies.save(c.config).ok());
    EXPECT_EQ(proxies.enabled_proxy_url(), c.url);
  }
}

}  // namespace
}  // namespace quillet::storage
