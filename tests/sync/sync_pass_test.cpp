// One device's passes: progress events, the passes that do not run, backups,
// the old per-profile cloud store and what the log may show.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/rfc3339.h"
#include "storage/root_file.h"
#include "sync/cloud_metadata.h"
#include "sync/data_file_writer.h"
#include "sync/support/sync_device.h"
#include "sync/sync_api_client.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Signs in only `a`; `b` exists but takes no part in the passes. The recording app collects the
// events an engine emits.
class OneDevice : public SyncTest {
 protected:
  void SetUp() override { ASSERT_TRUE(a->sign_in()); }

  // Joins name and payload with a space; an event without a payload, such as "auth-invalidated",
  // yields its name alone.
  std::vector<std::string> progress() const {
    std::vector<std::string> events;
    for (const auto& e : app->events()) {
      events.push_back(e.name + (e.payload ? " " + *e.payload : ""));
    }
    return events;
  }
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
};

// Builds the text progress() gives for one event. A null `file` becomes a bare JSON null, not a
// quoted string. The message is inserted without escaping, so it must hold no quotes or
// backslashes.
std::string event(const char* operation, const char* file, int current, int total,
                  const std::string& message) {
  const std::string type = file ? fmt::format("\"{}\"", file) : "null";
  return fmt::format(
      R"(sync-progress {{"operation":"{}","fileType":{},"current":{},"total":{},"message":"{}"}})",
      operation, type, current, total, message);
}

// An upload that fails does not stop the pass: its error is collected and the remaining types are
// still compared. The failed file gets no "uploading" event. `current` counts the types from 0 to
// 6, and the closing event reports 7 of 7.
TEST_F(OneDevice, ProgressEventsOfAPass) {
  a->put_snippet("s1", "2026-03-14T08:00:00+00:00");
  cloud.inject(FakeCloud::Target::storage("upload", "genius_snippets.json"),
               FakeCloud::Fault::reply(500, "boom"));
  // Written straight to disk, which gives this type a file to upload without any record in it.
  a->store.write("genius_snippets.json", R"({"snippets": []})");
  auto result = a->engine->sync_now(app);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->success);
  EXPECT_THAT(result->errors,
              ElementsAre("GeniusSnippets: Upload failed (500 Internal Server Error): boom"));
  EXPECT_THAT(
      progress(),
      ElementsAre(
          event("starting", nullptr, 0, 0, "Starting sync..."),
          event("comparing", "Snippets", 0, 7, "Syncing Snippets"),
          event("uploading", "Snippets", 0, 7, "Uploading Snippets"),
          event("comparing", "GeniusSnippets", 1, 7, "Syncing GeniusSnippets"),
          event("comparing", "PowerSnippets", 2, 7, "Syncing PowerSnippets"),
          event("comparing", "UnprotectedPasswords", 3, 7, "Syncing UnprotectedPasswords"),
          event("comparing", "Vault", 4, 7, "Syncing Vault"),
          event("comparing", "VaultConfig", 5, 7, "Syncing VaultConfig"),
          event("comparing", "Templates", 6, 7, "Syncing Templates"),
          event("error", nullptr, 7, 7, "Sync complete: 1 uploaded, 0 downloaded, 1 errors")));

  // Later passes of the manager emit too, background ones included.
  cloud.clear_faults();
  // This pass is not given the app, yet its events arrive, since the engine goes on using the one
  // from sync_now. It uploads one file: the snippets went up in the first pass, so only the one
  // that failed remains.
  ASSERT_TRUE(a->synced().success);
  EXPECT_EQ(progress().back(),
            event("completed", nullptr, 7, 7, "Sync complete: 1 uploaded, 0 downloaded"));
}

// Both outcomes come back as a result with an error in it, not as a failed call. A 502 on the
// check means offline and leaves the session usable for the next pass; a 401 ends the login as
// well.
TEST_F(OneDevice, OfflineAndRefusedSessionPasses) {
  cloud.inject(FakeCloud::Target::storage("check"), FakeCloud::Fault::reply(502).only(1));
  auto offline = a->engine->sync_now(app);
  ASSERT_TRUE(offline);
  EXPECT_THAT(offline->errors, ElementsAre("Offline - changes queued"));
  EXPECT_FALSE(a->engine->sync_get_status().is_online);
  EXPECT_THAT(progress(), ElementsAre(event("starting", nullptr, 0, 0, "Starting sync..."),
                                      event("error", nullptr, 0, 0, "Offline - changes queued")));
  EXPECT_TRUE(logged("[Sync] User ID: user-1"));

  cloud.inject(FakeCloud::Target::storage("check"), FakeCloud::Fault::reply(401).only(1));
  auto refused = a->engine->sync_now(app);
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused->errors, ElementsAre("Session expired - please login again"));
  EXPECT_FALSE(a->store.login.current_user_id());
  const auto events = app->events();
  // Without this guard `size() - 2` would wrap around on a shorter list. The invalidation is
  // expected just before the closing progress event.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].name, "auth-invalidated");
  EXPECT_FALSE(events[events.size() - 2].payload);
  EXPECT_EQ(progress().back(),
            event("error", nullptr, 0, 0, "Session expired - please login again"));
  // The early exits must clear the running flag too, or the status would show a sync that never
  // ends.
  EXPECT_FALSE(a->engine->sync_get_status().is_syncing);
}

// A refusal may end only the login it belongs to. The login state holds "a-newer-session" by the
// time the engine's own token is refused, so the user stays signed in, unlike in the test above
// where the two tokens match.
TEST_F(OneDevice, ARefusalOfAnOldSessionLeavesANewLoginAlone) {
  const std::string old_token = a->token;
  ASSERT_TRUE(a->sign_in());
  cloud.end_session(a->token);
  // The manager still holds the new token, which the cloud no longer knows;
  // meanwhile the user signed in once more.
  const std::string fp = a->fingerprint();
  a->store.login.set_auth_state(
      auth::AuthState{kSyncUser, "e", crypto::SecretBytes::from_text("a-newer-session"), fp, "t"});
  auto refused = a->pass();
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused->errors, ElementsAre("Session expired - please login again"));
  EXPECT_EQ(a->store.login.current_user_id(), kSyncUser);
  (void)old_token;
}

TEST_F(OneDevice, TheMetadataMustReadUnlessItIsMissing) {
  // The body says "not found" but the status is 500. Taking the wording for a missing file would
  // let the pass go on as if the cloud had no metadata yet.
  cloud.inject(FakeCloud::Target::storage("download", "sync_metadata.json"),
               FakeCloud::Fault::reply(500, "no metadata not found").only(1));
  auto failed = a->pass();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "Download failed (500 Internal Server Error): no metadata not found");
  // Valid JSON with too few fields is refused as well, so a damaged metadata file stops the pass
  // instead of being read as a fresh one.
  cloud.put_file(kSyncUser, "sync_metadata.json", R"({"version": 2})");
  auto bad = a->pass();
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("Failed to parse JSON: ")) << bad.error().text();
  EXPECT_FALSE(a->engine->sync_get_status().is_syncing);
}

// Eleven snippet backups, from 0 to 10 seconds after the start, leave those of seconds 1 to 10.
// The genius backup from second 0 stays because the limit counts each file apart, which gives 11
// names in all. Its name also ends in "_snippets.json", so picking backups by that ending would
// count it with the snippets and drop it as the oldest.
TEST_F(OneDevice, BackupsKeepTheNewestTenOfEachFile) {
  const auto& dir = a->store.dir_.path();
  a->store.write("snippets.json", "s");
  a->store.write("genius_snippets.json", "g");
  const core::UtcTime start = a->store.clock.utc_now();
  sync::backup_data_file(dir, sync::FileType::GeniusSnippets, start);
  for (int i = 0; i < 11; ++i) {
    sync::backup_data_file(dir, sync::FileType::Snippets, start + std::chrono::seconds(i));
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "sync_backups")) {
    names.push_back(entry.path().filename().string());
  }
  // A directory lists its entries in no fixed order. The names begin with the timestamp, so
  // sorting them puts the oldest first.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names.front(), core::utc_compact_timestamp(start) + "_genius_snippets.json");
  EXPECT_EQ(names[1], core::utc_compact_timestamp(start + 1s) + "_snippets.json");
  EXPECT_EQ(names.back(), core::utc_compact_timestamp(start + 10s) + "_snippets.json");
}

// One pass turns a store with a folder for each profile into a flat one: the snippets of both
// folders are merged, the vault and the tombstones move to the root, new metadata is written and
// the old folders are deleted.
TEST_F(OneDevice, MigratesATwoProfileCloudStore) {
  auto snippets = [](const std::string& id, const std::string& at) {
    storage::SnippetData data = storage::default_snippet_data();
    data.snippets.push_back(make_snippet(id));
    data.snippets.back().updated_at = at;
    return *storage::serialize_root(data);
  };
  // The names of the profiles are what counts: "Work" is migrated although its value is a number
  // and not an object.
  cloud.put_file(kSyncUser, "sync_metadata.json",
                 R"({"version": 1, "lastDeviceSync": {}, "profiles": {"Home": {}, "Work": 1}})");
  cloud.put_file(kSyncUser, "Home/snippets.json", snippets("home", "2025-01-01T00:00:00+00:00"));
  cloud.put_file(kSyncUser, "Work/snippets.json", snippets("work", "2025-02-01T00:00:00+00:00"));
  // Compared again after the pass, so the sealed vault has to move byte for byte, without being
  // opened or reformatted.
  const std::string sealed =
      R"({"nonce": "AAAAAAAAAAAAAAAA", "ciphertext": "AAAAAAAAAAAAAAAAAAAAAA==", "salt": "AAAA"})";
  cloud.put_file(kSyncUser, "Work/vault.json", sealed);
  cloud.put_file(kSyncUser, "Home/tombstones.json", R"({"tombstones": ["gone"]})");

  auto result = a->pass();
  ASSERT_TRUE(result);
  EXPECT_TRUE(logged("[Sync] Cloud migration complete"));
  EXPECT_TRUE(logged("[Sync] Deleting old cloud profile folder: Work"));
  EXPECT_THAT(a->snippet_ids(), ElementsAre("home", "work"));
  EXPECT_EQ(cloud_file("vault.json"), sealed);
  for (const std::string& path : cloud.file_paths(kSyncUser)) {
    EXPECT_EQ(path.find('/'), std::string::npos) << path;
  }
  auto metadata = sync::parse_metadata(*cloud_file("sync_metadata.json"));
  ASSERT_TRUE(metadata);
  EXPECT_FALSE(metadata->profiles);
  EXPECT_EQ(metadata->version, 2u);
  EXPECT_FALSE(metadata->vault_updated_at);
  EXPECT_TRUE(metadata->snippets_updated_at);
  EXPECT_NE(cloud_file("tombstones.json")->find("\"gone\""), std::string::npos);
  // The folders went only after the new metadata was in place.
  std::size_t metadata_upload = 0;
  std::size_t first_delete = 0;
  // Keeping the first index of each kind is enough: if the first deletion comes after the metadata
  // upload, the later ones do too. With this order a pass that breaks off in between leaves the
  // old folders in place.
  const auto calls = cloud.calls_of("sync-storage");
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!metadata_upload && calls[i].action == "upload" && calls[i].path == "sync_metadata.json") {
      metadata_upload = i;
    }
    if (!first_delete && calls[i].action == "delete") first_delete = i;
  }
  EXPECT_LT(metadata_upload, first_delete);
}

// The path travels as a query value, so a slash becomes %2F, and "&", "=", "+" and "%" must not
// reach the URL bare. Encoding goes byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9. An
// empty path still leaves "path=" in place.
TEST(SyncUrl, EncodesEveryByteButTheUnreservedOnes) {
  struct Case {
    std::string path;
    std::string tail;
  };
  const Case cases[] = {{"sync_metadata.json", "sync_metadata.json"},
                        {"a b/c.json", "a%20b%2Fc.json"},
                        {"\xC3\xA9", "%C3%A9"},
                        {"x%+&=~-", "x%25%2B%26%3D~-"},
                        {"", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(sync::build_sync_url("https://h", "download", c.path),
              "https://h/functions/v1/sync-storage?action=download&path=" + c.tail);
  }
}

}  // namespace
}  // namespace quillet::testing_support
