// The program as one device beside an in-process one, for the vault's two
// files as one unit and for a data file damaged on disk. Vaults made on the
// program and on another device before either synced are never paired
// across: the program takes the cloud's vault whole and keeps its own where
// its own password opens it, and says so. One vault on both keeps every
// entry either adds and every entry either deletes, an upload of the other
// device's that lands late included. A snippets.json damaged while the
// program was stopped never reaches the cloud, is kept beside the data, and
// no entry is lost on any device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/files.h"
#include "storage/root_file.h"
#include "storage/snippet.h"
#include "storage/vault_lifecycle.h"
#include "sync/support/program_device.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

constexpr const char* kT1 = "2026-03-14T08:00:01+00:00";
constexpr const char* kVaultOfA = "vault password of a";
constexpr const char* kVaultOfProgram = "vault password of the program";
constexpr const char* kEntrySecret = "entry secret of the program";

std::vector<std::string> ids_of(const nlohmann::json& list) {
  std::vector<std::string> ids;
  if (!list.is_array()) return ids;
  for (const auto& entry : list) ids.push_back(entry["id"]);
  return ids;
}

class ProgramBeside : public ProgramTest {
 protected:
  // Signs the program in and waits for the pass the sign-in starts, so that
  // no pass of it runs unseen beside the test's.
  void sign_in_and_settle() {
    ASSERT_TRUE(program.sign_in(kEmail, kPassword));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (program.value("sync_get_status")["lastSync"].is_null()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first pass did not end";
      std::this_thread::sleep_for(20ms);
    }
  }
};

TEST_F(ProgramBeside, VaultsMadeOnTheProgramAndADeviceBeforeEitherSyncedAreNeverPairedAcross) {
  // Each device makes a vault of its own, with an entry, before either syncs.
  ASSERT_TRUE(a->sign_in());
  ASSERT_TRUE(storage::vault_create(a->vault, crypto::SecretBytes::from_text(kVaultOfA)));
  ASSERT_TRUE(storage::vault_unlock(a->vault, crypto::SecretBytes::from_text(kVaultOfA)));
  a->add_vault_entry("from-a", kT1);
  ASSERT_TRUE(program.start());
  program.value("vault_create", {{"password", kVaultOfProgram}});
  program.value("vault_unlock", {{"password", kVaultOfProgram}});
  const Json made = program.value("vault_create_entry", {{"entry",
                                                          {{"name", "on the program"},
                                                           {"abbreviation", "v-program"},
                                                           {"password", kEntrySecret},
                                                           {"tags", Json::array()}}}});
  ASSERT_TRUE(made.is_object() && made["id"].is_string()) << made.dump();
  const std::string on_program = made["id"];

  // A syncs first; then the program, at its sign-in's pass.
  ASSERT_TRUE(a->synced().success);
  const auto a_config = a->store.read("vault_config.json");
  const auto a_data = a->store.read("vault.json");
  ASSERT_TRUE(a_config && a_data);
  ASSERT_NO_FATAL_FAILURE(sign_in_and_settle());
  ASSERT_TRUE(program.value("sync_now")["success"]);

  // The program's own vault is kept, once, where its own password opens it.
  const std::vector<fs::path> kept = entries_starting_with(program.data_dir(), "vault-conflict-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_THAT(vault_ids_in(kept.front(), kVaultOfProgram), ElementsAre(on_program));
  // The program was told, and where.
  const Json status = program.value("sync_get_status");
  std::vector<std::string> told;
  for (const Json& notice : status["notices"]) {
    if (std::string(notice).find("The cloud holds another vault than this device's") !=
        std::string::npos) {
      told.push_back(notice);
    }
  }
  ASSERT_EQ(told.size(), 1u) << status.dump();
  EXPECT_THAT(told.front(), HasSubstr(kept.front().filename().string()));
  EXPECT_THAT(program.everything(), HasSubstr("The cloud holds another vault than this device's"));
  // The replaced vault is locked; A's password opens what the program holds.
  EXPECT_EQ(program.value("vault_get_status")["unlocked"], false);

  // A's vault is untouched, here and in the cloud.
  ASSERT_TRUE(a->synced().success);
  EXPECT_EQ(a->store.read("vault_config.json"), a_config);
  EXPECT_EQ(a->store.read("vault.json"), a_data);
  EXPECT_EQ(cloud_file("vault_config.json"), a_config);
  EXPECT_EQ(cloud_file("vault.json"), a_data);
  EXPECT_THAT(a->vault_ids(kVaultOfA), ElementsAre("from-a"));
  EXPECT_TRUE(entries_starting_with(a->store.dir_.path(), "vault-conflict-").empty());

  // Started again, the program's vault is A's, and later passes keep it so.
  ASSERT_TRUE(program.restart());
  ASSERT_TRUE(program.invoke("auth_init")["ok"]);
  EXPECT_EQ(program.invoke("vault_unlock", {{"password", kVaultOfProgram}})["ok"], false);
  EXPECT_THAT(ids_of(program.value("vault_unlock", {{"password", kVaultOfA}})),
              ElementsAre("from-a"));
  ASSERT_TRUE(program.value("sync_now")["success"]);
  ASSERT_TRUE(a->synced().success);
  EXPECT_THAT(vault_ids_in(program.data_dir(), kVaultOfA), ElementsAre("from-a"));
  EXPECT_THAT(a->vault_ids(kVaultOfA), ElementsAre("from-a"));
  EXPECT_EQ(cloud_file("vault.json"), a_data);
  EXPECT_EQ(entries_starting_with(program.data_dir(), "vault-conflict-").size(), 1u);
  EXPECT_TRUE(a->files_read());
  const std::string everything = program.everything();
  for (const char* secret : {kVaultOfA, kVaultOfProgram, kEntrySecret}) {
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  }
}

TEST_F(ProgramBeside, OneVaultOnTheProgramAndADeviceKeepsEveryEntryAndEveryDeletion) {
  ASSERT_TRUE(a->sign_in());
  ASSERT_TRUE(storage::vault_create(a->vault, crypto::SecretBytes::from_text(kVaultOfA)));
  ASSERT_TRUE(storage::vault_unlock(a->vault, crypto::SecretBytes::from_text(kVaultOfA)));
  a->add_vault_entry("first", kT1);
  a->add_vault_entry("second", kT1);
  ASSERT_TRUE(a->synced().success);
  ASSERT_TRUE(program.start());
  ASSERT_NO_FATAL_FAILURE(sign_in_and_settle());
  program.value("vault_unlock", {{"password", kVaultOfA}});
  auto add_on_program = [&](const std::string& name) -> std::string {
    const Json made = program.value("vault_create_entry", {{"entry",
                                                            {{"name", name},
                                                             {"abbreviation", "v-" + name},
                                                             {"password", kEntrySecret},
                                                             {"tags", Json::array()}}}});
    return made.is_object() && made["id"].is_string() ? std::string(made["id"]) : "";
  };

  // The program deletes an entry and syncs; A, which added one meanwhile,
  // merges.
  program.value("vault_delete_entry", {{"id", "second"}});
  ASSERT_TRUE(program.value("sync_now")["success"]);
  a->add_vault_entry("on-a", "2026-03-14T08:00:02+00:00");
  ASSERT_TRUE(a->synced().success);

  // Both add one; A's upload of vault.json lands after the program's pass.
  const std::string on_program = add_on_program("on the program");
  ASSERT_FALSE(on_program.empty());
  ASSERT_TRUE(storage::vault_unlock(a->vault, crypto::SecretBytes::from_text(kVaultOfA)));
  a->add_vault_entry("on-a-later", "2026-03-14T08:00:03+00:00");
  cloud.inject(FakeCloud::Target::storage("upload", "vault.json"),
               FakeCloud::Fault::held(FakeCloud::Fault{}).only(1));
  std::thread pass([&] { EXPECT_TRUE(a->synced().success); });
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (cloud.held() == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(cloud.held(), 1);
  EXPECT_TRUE(program.value("sync_now")["success"]);
  cloud.release();
  pass.join();

  // Started again, the program merges what the late upload missed.
  ASSERT_TRUE(program.restart());
  ASSERT_TRUE(program.invoke("auth_init")["ok"]);
  program.value("vault_unlock", {{"password", kVaultOfA}});
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(program.value("sync_now")["success"]);
    ASSERT_TRUE(a->synced().success);
  }
  EXPECT_THAT(vault_ids_in(program.data_dir(), kVaultOfA),
              UnorderedElementsAre("first", "on-a", on_program, "on-a-later"));
  EXPECT_THAT(a->vault_ids(kVaultOfA),
              UnorderedElementsAre("first", "on-a", on_program, "on-a-later"));
  EXPECT_EQ(program.everything().find(kEntrySecret), std::string::npos);
}

struct Damage {
  const char* what;
  std::string (*damage)(const std::string& good);
};

void PrintTo(const Damage& damage, std::ostream* out) {
  *out << damage.what;
}

class DamagedOnDisk : public ProgramBeside, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedOnDisk, TheProgramNeverUploadsItAndLosesNoEntry) {
  ASSERT_TRUE(program.start());
  ASSERT_NO_FATAL_FAILURE(sign_in_and_settle());
  const std::string one = create_snippet("one");
  const std::string two = create_snippet("two");
  ASSERT_TRUE(program.value("sync_now")["success"]);
  ASSERT_TRUE(a->sign_in());
  ASSERT_TRUE(a->synced().success);
  ASSERT_THAT(a->snippet_ids(), UnorderedElementsAre(one, two));

  // Damaged while the program is stopped: another program, a disk fault.
  program.stop();
  const fs::path file = program.data_dir() / "snippets.json";
  const auto good = core::read_file(file);
  ASSERT_TRUE(good);
  const std::string damaged = GetParam().damage(*good);
  ASSERT_FALSE(storage::parse_root<storage::SnippetData>(damaged));
  ASSERT_TRUE(core::write_file_atomic(file, damaged));

  ASSERT_TRUE(program.start());
  ASSERT_TRUE(program.invoke("auth_init")["ok"]);
  const std::string after = create_snippet("after");
  const Json pass = program.value("sync_now");
  ASSERT_TRUE(pass["success"]) << pass.dump();

  // The damaged bytes are kept beside the data, as they were.
  const std::vector<fs::path> kept =
      entries_starting_with(program.data_dir(), "snippets.json.unreadable-");
  ASSERT_EQ(kept.size(), 1u);
  const auto kept_bytes = core::read_file(kept.front());
  EXPECT_TRUE(kept_bytes && *kept_bytes == damaged);
  // The program read it at its start, started that store empty, and says
  // where the file is kept.
  const Json unreadable = program.value("get_unreadable_files");
  ASSERT_EQ(unreadable.size(), 1u) << unreadable.dump();
  EXPECT_EQ(unreadable[0]["file"], "snippets.json");
  EXPECT_EQ(unreadable[0]["kept_as"], kept.front().string());
  // Nothing that went up was the damaged file, or any file that does not read.
  std::size_t uploads = 0;
  for (const FakeCloud::Call& call : cloud.calls_of("sync-storage")) {
    if (call.action != "upload" || call.path != "snippets.json") continue;
    ++uploads;
    EXPECT_NE(call.body, damaged);
    EXPECT_TRUE(storage::parse_root<storage::SnippetData>(call.body)) << call.body;
  }
  EXPECT_GE(uploads, 2u);
  ASSERT_TRUE(a->synced().success);
  EXPECT_THAT(a->snippet_ids(), UnorderedElementsAre(one, two, after));
  expect_everywhere({one, two, after});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedOnDisk,
    ::testing::Values(
        Damage{"CutShort", [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        Damage{"BadUtf8",
               [](const std::string& good) {
                 std::string bad = good;
                 return bad.replace(bad.find("content of one"), 1, "\xC3\x28");
               }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace quillet::testing_support
