/*
 * Seals and opens the proxy password with a key kept in a file of the user, and checks how the
 * path of that file is chosen. protect() makes the key when there is none and returns base64 text,
 * while unprotect() only reads the key and fails without it. Objects on the same path play later
 * runs or other programs and can agree only through the file; objects on different paths play
 * different machines.
 */
#include "storage/proxy_password_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/base64.h"
#include "support/temp_dir.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;
using crypto::SecretBytes;
using testing_support::TempDir;

class UserKeyProtectionTest : public ::testing::Test {
 protected:
  // The fixture creates no folder on this path, so the first protect() has to make them along with
  // the key.
  fs::path key_file() const { return dir_.path() / "config" / "quillet" / "proxy-password.key"; }

  TempDir dir_;
  UserKeyProtection protection_{key_file()};
};

TEST_F(UserKeyProtectionTest, SealsSoThatOnlyTheKeyOpens) {
  // The last two bytes are one accented letter in UTF-8, so the round trip covers bytes outside
  // ASCII too.
  const SecretBytes password = SecretBytes::from_text("hunter2 \xC3\xA9");
  auto sealed = protection_.protect(password);
  ASSERT_TRUE(sealed.ok()) << sealed.error().text();
  EXPECT_EQ(sealed->find("hunter2"), std::string::npos);
  auto again = protection_.protect(password);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*sealed, *again) << "each seal takes a fresh nonce";

  // A later run of the program finds the same key.
  UserKeyProtection later(key_file());
  auto opened = later.unprotect(*sealed);
  ASSERT_TRUE(opened.ok()) << opened.error().text();
  EXPECT_EQ(*opened, password);

  auto empty = protection_.protect(SecretBytes());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(protection_.unprotect(*empty)->empty());
}

TEST_F(UserKeyProtectionTest, KeyFileIsTheUsersAloneAndMadeOnce) {
  EXPECT_FALSE(fs::exists(key_file()));
  ASSERT_TRUE(protection_.protect(SecretBytes::from_text("p")).ok());
  struct stat info {};
  ASSERT_EQ(::stat(key_file().c_str(), &info), 0);
  // The mask drops the file type that st_mode also holds; 0600 lets the owner read and write and
  // gives others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::file_size(key_file()), 32u);
  const auto written = fs::last_write_time(key_file());
  ASSERT_TRUE(protection_.protect(SecretBytes::from_text("q")).ok());
  // An unchanged write time shows that the second seal used the existing key and did not write it
  // anew.
  EXPECT_EQ(fs::last_write_time(key_file()), written);
  EXPECT_EQ(std::distance(fs::directory_iterator(key_file().parent_path()), {}), 1)
      << "no staging file left behind";
}

TEST_F(UserKeyProtectionTest, ProgramsMakingTheKeyAtOnceShareOne) {
  // Sized before the threads start, so the vector does not reallocate and each thread writes to an
  // element of its own without a lock.
  std::vector<std::string> sealed(8);
  std::vector<std::thread> threads;
  for (auto& out : sealed) {
    threads.emplace_back([&] {
      UserKeyProtection own(key_file());
      auto result = own.protect(SecretBytes::from_text("shared"));
      // A failed seal leaves the string empty, and the opening below then reports it.
      if (result) out = *result;
    });
  }
  for (auto& t : threads) t.join();
  // One reader has to open all eight texts, which fails as soon as one thread has sealed with a
  // key that did not end up in the file.
  UserKeyProtection reader(key_file());
  for (const auto& text : sealed) {
    auto opened = reader.unprotect(text);
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(opened->text(), "shared");
  }
}

TEST_F(UserKeyProtectionTest, FailuresToOpen) {
  auto sealed = protection_.protect(SecretBytes::from_text("secret"));
  ASSERT_TRUE(sealed.ok());
  auto bytes = *crypto::base64_decode(*sealed);
  // The bit is flipped after decoding, so the text stays valid base64 and the failure comes from
  // decryption.
  bytes.back() ^= 1;
  const std::string tampered = crypto::base64_encode(bytes);

  UserKeyProtection other_machine(dir_.path() / "other" / "proxy-password.key");
  // With a valid key of its own this object fails on the key's content; lost_key below seals
  // nothing and so has no file.
  ASSERT_TRUE(other_machine.protect(SecretBytes::from_text("x")).ok());
  UserKeyProtection lost_key(dir_.path() / "lost" / "proxy-password.key");
  UserKeyProtection nowhere(std::nullopt);
  const fs::path damaged_file = dir_.path() / "damaged.key";
  std::ofstream(damaged_file) << "short";
  UserKeyProtection damaged(damaged_file);

  struct Case {
    const char* name;
    PasswordProtection& protection;
    std::string sealed;
    const char* error_start;
  };
  // The cases stop at different stages: finding the key, reading it, decoding the text, checking
  // its length, decrypting. The 27 zero bytes are proper base64, so they get past decoding and are
  // refused for their length.
  const std::vector<Case> cases = {
      {"changed bytes", protection_, tampered,
       "Failed to unprotect the proxy password: Decryption error: "},
      {"another key", other_machine, *sealed,
       "Failed to unprotect the proxy password: Decryption error: "},
      {"no key file", lost_key, *sealed,
       "Failed to unprotect the proxy password: cannot read the key file: No such file"},
      {"no key location", nowhere, *sealed,
       "Failed to unprotect the proxy password: no folder for the key file"},
      {"damaged key file", damaged, *sealed,
       "Failed to unprotect the proxy password: the key file is damaged"},
      {"not base64", protection_, "secret", "Failed to unprotect the proxy password: Base64"},
      {"too short", protection_, crypto::base64_encode(std::vector<std::uint8_t>(27)),
       "Failed to unprotect the proxy password: the sealed password is too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = c.protection.unprotect(c.sealed);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().text().starts_with(c.error_start)) << opened.error().text();
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "lost")) << "opening never makes a key";

  auto refused = nowhere.protect(SecretBytes::from_text("p"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().text().starts_with("Failed to protect the proxy password: "));
}

TEST(UserKeyPath, FollowsTheConfigFolder) {
  // An absolute config folder wins. A relative or null one is passed over for .config under the
  // home folder, and with no usable home either there is no path.
  EXPECT_EQ(user_key_path_from("/x/config", "/home/u"),
            fs::path("/x/config/quillet/proxy-password.key"));
  EXPECT_EQ(user_key_path_from("relative", "/home/u"),
            fs::path("/home/u/.config/quillet/proxy-password.key"));
  EXPECT_EQ(user_key_path_from(nullptr, "/home/u"),
            fs::path("/home/u/.config/quillet/proxy-password.key"));
  EXPECT_EQ(user_key_path_from(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(user_key_path_from("", "relative"), std::nullopt);
}

}  // namespace
}  // namespace quillet::storage
