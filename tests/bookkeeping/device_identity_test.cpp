/*
 * Pins the device fingerprint to fixed SHA-256 vectors and checks where the Linux identity takes
 * its parts from. The Linux tests share a fixture that writes machine id files into a temporary
 * folder and hands in host and user as functions, which keeps the ids and names of the real
 * machine out of them. The last test builds the identity from its default sources instead, so it
 * checks the shape and stability of the result rather than a value.
 */
#include "bookkeeping/device_identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace quillet::auth {
namespace {

TEST(DeviceIdentity, FingerprintIsTheSha256OfTheJoinedParts) {
  const struct {
    const char* machine;
    const char* system;
    const char* name;
    const char* fingerprint;
  } cases[] = {
      {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", "windows", "DESKTOP-7K2Q",
       "6c1a16d2ca3b02904d214cee8f1131d19e2ee4aefd8a4b28899fa845e93ccf98"},
      {"b1946ac92492d2347c6235b4d2611184", "linux", "workbench",
       "c44a5bfcd178a8d7d9a7874a6bc4b7c7f45712d42361ddc78d9311d2ebce49ab"},
      // An empty machine id: the text begins with the colon.
      {"", "windows", "LocalHost",
       "d179ea689766992a7005a9df266e52f0191fffefd9b0ba9ca9651092308a02c9"},
  };
  // The processor word is x86_64 in each row, so the rows differ in machine id, system and name
  // only.
  for (const auto& c : cases) {
    EXPECT_EQ(fingerprint_of(c.machine, c.system, "x86_64", c.name), c.fingerprint);
  }
}

class LinuxIdentityTest : public ::testing::Test {
 protected:
  void write(const char* name, const char* text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
  }
  // The sources are built anew on each call, so a test can rewrite a file and ask again. An empty
  // optional plays a host or user name that could not be found.
  LinuxDeviceIdentity identity(std::optional<std::string> host, std::optional<std::string> user) {
    LinuxIdentitySources sources;
    sources.machine_id_files = {dir.path() / "etc-machine-id", dir.path() / "dbus-machine-id"};
    sources.host_name = [host] { return host; };
    sources.user_name = [user] { return user; };
    return LinuxDeviceIdentity(std::move(sources));
  }

  testing_support::TempDir dir;
};

TEST_F(LinuxIdentityTest, MachineIdComesFromTheFirstFileThatHoldsOne) {
  write("etc-machine-id", "  b1946ac92492d2347c6235b4d2611184\r\n");
  write("dbus-machine-id", "other");
  EXPECT_EQ(identity("host", "user").machine_id(), "b1946ac92492d2347c6235b4d2611184");

  // A file of nothing but white space counts as holding no id, so the second file is asked.
  write("etc-machine-id", " \n");
  EXPECT_EQ(identity("host", "user").machine_id(), "other");
}

TEST_F(LinuxIdentityTest, WithoutMachineIdFilesHostAndUserStandIn) {
  EXPECT_EQ(identity("host", "ann").machine_id(), "host:ann");
  EXPECT_EQ(identity(std::nullopt, std::nullopt).machine_id(), "unknown:unknown");
}

TEST_F(LinuxIdentityTest, DeviceNameIsTheHostName) {
  EXPECT_EQ(identity("workbench", "ann").device_name(), "workbench");
  EXPECT_EQ(identity(std::nullopt, "ann").device_name(), "LocalHost");
}

TEST_F(LinuxIdentityTest, FingerprintJoinsTheLinuxWords) {
  write("etc-machine-id", "b1946ac92492d2347c6235b4d2611184\n");
  auto id = identity("workbench", "ann");
  // The processor word is part of the hashed text, so the expected value, the second row of the
  // table above, holds for this processor alone.
  if (id.processor_word() != "x86_64") GTEST_SKIP() << "the vector is for x86_64";
  EXPECT_EQ(device_fingerprint(id),
            "c44a5bfcd178a8d7d9a7874a6bc4b7c7f45712d42361ddc78d9311d2ebce49ab");
}

TEST(DeviceIdentity, ThisSystemGivesAStableLowerCaseFingerprint) {
  LinuxDeviceIdentity identity;
  const std::string first = device_fingerprint(identity);
  EXPECT_EQ(first, device_fingerprint(identity));
  // A SHA-256 digest has 32 bytes, written as two hex digits each.
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(identity.device_name().empty());
}

}  // namespace
}  // namespace quillet::auth
