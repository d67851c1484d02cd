/*
 * Pins down how the sync cache tells which side of a file changed since the last sync, and how it
 * survives on disk. The first test compares a cache entry with the present local hash, cloud stamp
 * and cloud hash; the second saves a cache, loads it and then puts other contents in its place.
 * The two meet in one rule: an unreadable cache loads as empty, and a file without an entry counts
 * as changed on both sides.
 */
#include "sync/sync_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace quillet::sync {
namespace {

void write(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // next load. Binary mode keeps line ends as given.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SyncCache, DetectsChangesOnEachSide) {
  const FileSyncInfo with_stamp{"h1",        "2025-01-01T00:00:00+00:00", "s", std::nullopt, false,
                                std::nullopt};
  const FileSyncInfo without_stamp{"h1", std::nullopt, "s", std::nullopt, false, std::nullopt};
  const FileSyncInfo with_hash{"h1", "2025-01-01T00:00:00+00:00", "s", "c1", false, std::nullopt};
  // The entry is a pointer so that a row can have none, and the cloud hash comes last with a
  // default so that rows without one can omit it.
  struct Case {
    const char* what;
    const FileSyncInfo* entry;
    std::optional<std::string> local_hash;
    std::optional<std::string> cloud_stamp;
    bool local_changed;
    bool cloud_changed;
    std::optional<std::string> cloud_hash = std::nullopt;
  };
  // Stamps are compared as text, so the same instant written with Z counts as a change. Hashes
  // decide only when both sides name one: c1 against c2 is a change, c1 against nothing is not.
  // Without a local file only the local side is reported, although the stamp "x" differs from the
  // entry's.
  const Case cases[] = {
      {"no entry", nullptr, "h1", std::nullopt, true, true},
      {"no local file", &with_stamp, std::nullopt, "x", true, false},
      {"nothing changed", &with_stamp, "h1", "2025-01-01T00:00:00+00:00", false, false},
      {"both stamps absent", &without_stamp, "h1", std::nullopt, false, false},
      {"stamp appeared", &without_stamp, "h1", "2025-01-01T00:00:00+00:00", false, true},
      {"stamp gone", &with_stamp, "h1", std::nullopt, false, true},
      {"same instant written with Z", &with_stamp, "h1", "2025-01-01T00:00:00Z", false, true},
      {"local content changed", &with_stamp, "h2", "2025-01-01T00:00:00+00:00", true, false},
      // The copy changed under the same stamp, as the hash the metadata names tells.
      {"another hash, same stamp", &with_hash, "h1", "2025-01-01T00:00:00+00:00", false, true,
       "c2"},
      {"the same hash", &with_hash, "h1", "2025-01-01T00:00:00+00:00", false, false, "c1"},
      {"no hash in the metadata", &with_hash, "h1", "2025-01-01T00:00:00+00:00", false, false},
      {"no hash in the entry", &with_stamp, "h1", "2025-01-01T00:00:00+00:00", false, false, "c2"},
  };
  for (const Case& c : cases) {
    const FileChanges changes =
        detect_file_changes(c.entry, c.local_hash, c.cloud_stamp, c.cloud_hash);
    EXPECT_EQ(changes.local_changed, c.local_changed) << c.what;
    EXPECT_EQ(changes.cloud_changed, c.cloud_changed) << c.what;
  }
}

TEST(SyncCache, RoundTripsAndReadsBadFilesAsEmpty) {
  testing_support::TempDir dir;
  EXPECT_TRUE(load_sync_cache(dir.path()).files.empty());

  SyncCache cache;
  // The three entries differ in which optional fields are set, so the round trip covers absent and
  // present values, including the counters by device.
  record_synced_file(cache, FileType::Snippets,
                     {"00aa", std::nullopt, "t1", std::nullopt, false, std::nullopt});
  record_synced_file(cache, FileType::Templates,
                     {"00bb", "stamp", "t2", "00cc", true, std::nullopt});
  record_synced_file(cache, FileType::Vault,
                     {"00dd", "stamp", "t3", "00dd", false,
                      std::map<std::string, std::uint64_t>{{"device-a", 3}, {"device-b", 1}}});
  ASSERT_TRUE(save_sync_cache(dir.path(), cache));
  EXPECT_EQ(load_sync_cache(dir.path()).files, cache.files);

  // An entry may be an array read by position or an object read by name. Both may leave out later
  // or optional fields: the array stops after three values, the object has no stamp.
  write(
      sync_cache_path(dir.path()),
      R"({"files": {"Vault": ["h", null, "t"], "Snippets": {"localHash": "h", "syncedAt": "t"}}})");
  const SyncCache kept = load_sync_cache(dir.path());
  EXPECT_EQ(kept.files.size(), 2u);
  EXPECT_EQ(kept.files.at("Vault").local_hash, "h");

  // The first text is valid JSON, but its entry lacks `syncedAt`; one such entry empties the whole
  // cache. "[]" is valid JSON of the wrong shape.
  for (const char* bad : {R"({"files": {"Snippets": {"localHash": "h"}}})", "[]", "not json"}) {
    write(sync_cache_path(dir.path()), bad);
    EXPECT_TRUE(load_sync_cache(dir.path()).files.empty()) << bad;
  }
}

}  // namespace
}  // namespace quillet::sync
