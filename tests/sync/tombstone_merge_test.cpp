/*
 * Covers the life of a deletion record. The cloud's copy is parsed into a list, merged into the
 * local one, pruned by age and reduced to the latest deletion time of each id for one file type; a
 * record's change time is then weighed against that time. Stamps that are not dates, such as "t1",
 * still have an order, that of their text, which the merge cases rely on.
 */
#include "sync/tombstone_merge.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/rfc3339.h"

namespace quillet::sync {
namespace {

using namespace std::chrono_literals;

// The type defaults to "Snippets" so that a case names one only where it matters.
Tombstone stone(std::string id, std::string at, std::string type = "Snippets") {
  return Tombstone{std::move(id), std::move(at), std::move(type)};
}

TEST(TombstoneMerge, LaterDeletionWinsAndLocalOrderStays) {
  struct Case {
    const char* what;
    std::vector<Tombstone> local;
    std::vector<Tombstone> cloud;
    std::vector<Tombstone> merged;
  };
  // Id and file type together identify a tombstone. Among cloud duplicates the greater stamp wins
  // in either order, but among local ones the last in the list stays, whatever its stamp: t2
  // followed by t1 leaves t1. Ids known only to the cloud go after the local ones, so b, a merged
  // with c, a gives b, a, c.
  const Case cases[] = {
      {"equal stamps keep local",
       {stone("a", "t1", "Snippets")},
       {stone("a", "t1", "Snippets")},
       {stone("a", "t1", "Snippets")}},
      {"greater cloud stamp replaces", {stone("a", "t1")}, {stone("a", "t2")}, {stone("a", "t2")}},
      {"other file types kept apart",
       {stone("a", "t1")},
       {stone("a", "t2", "Templates")},
       {stone("a", "t1"), stone("a", "t2", "Templates")}},
      {"smaller cloud stamp ignored", {stone("a", "t2")}, {stone("a", "t1")}, {stone("a", "t2")}},
      {"increasing cloud duplicates", {}, {stone("a", "t1"), stone("a", "t2")}, {stone("a", "t2")}},
      {"decreasing cloud duplicates", {}, {stone("a", "t2"), stone("a", "t1")}, {stone("a", "t2")}},
      {"local duplicates: the later stays",
       {stone("a", "t2"), stone("a", "t1")},
       {},
       {stone("a", "t1")}},
      {"cloud-only after local",
       {stone("b", "t"), stone("a", "t")},
       {stone("c", "t"), stone("a", "t")},
       {stone("b", "t"), stone("a", "t"), stone("c", "t")}},
  };
  for (const Case& c : cases) {
    // The merge changes its first argument in place, while the cases are const.
    std::vector<Tombstone> local = c.local;
    merge_tombstones(local, c.cloud);
    EXPECT_EQ(local, c.merged) << c.what;
  }
}

// The limit itself is already too old: the stamp exactly at the cutoff goes, and one a second
// later stays. An empty stamp is dropped too, so a tombstone without a time cannot live on for
// ever.
TEST(TombstoneMerge, PruneDropsThirtyDaysAndOlder) {
  const core::UtcTime now = core::UtcTime(1'750'000'000s) + 123456789ns;
  const core::UtcTime cutoff = now - kTombstoneLifetime;
  std::vector<Tombstone> list = {
      stone("exact", core::to_rfc3339(cutoff)),
      stone("second later", core::to_rfc3339(cutoff + 1s)),
      stone("older", core::to_rfc3339(cutoff - 1s)),
      stone("empty", ""),
      stone("new", core::to_rfc3339(now)),
  };
  prune_tombstones(list, now);
  std::vector<std::string> ids;
  for (const Tombstone& t : list) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"second later", "new"}));

  // Byte order of stamps of one second: no fraction < 3 digits < 6 digits.
  EXPECT_LT(std::string("2025-01-01T00:00:00+00:00"), "2025-01-01T00:00:00.123+00:00");
  // At the first difference "+" sorts below "." and below the digits, so a shorter fraction comes
  // first. Text order thus agrees with time as long as the offsets are written alike.
  EXPECT_LT(std::string("2025-01-01T00:00:00.123+00:00"), "2025-01-01T00:00:00.123456+00:00");
}

// The lookup is case-sensitive, so "snippets" does not count as "Snippets". Of the two deletions
// of "a" the map keeps t2.
TEST(TombstoneMerge, OfTypeMatchTheNameExactlyAndKeepTheLatestDeletion) {
  const std::vector<Tombstone> list = {stone("a", "t1", "Snippets"), stone("b", "t", "snippets"),
                                       stone("c", "t", "Templates"), stone("d", "t", "Nope"),
                                       stone("a", "t2", "Snippets")};
  EXPECT_EQ(tombstones_of_type(list, "Snippets"), (TombstoneTimes{{"a", "t2"}}));
  EXPECT_EQ(tombstones_of_type(list, "Templates"), (TombstoneTimes{{"c", "t"}}));
}

// A record changed at the very instant of its deletion is removed; one changed a millisecond
// later, at .501 against .500, survives. An edit made after the deletion therefore wins.
TEST(TombstoneMerge, ATombstoneRemovesOnlyRecordsNotChangedAfterIt) {
  const TombstoneTimes deleted{{"a", "2026-03-14T08:00:00.500+00:00"}};
  struct Case {
    const char* updated_at;
    bool removed;
  };
  const Case cases[] = {
      {"2026-03-14T08:00:00+00:00", true},
      {"2026-03-14T08:00:00.500+00:00", true},
      {"2026-03-14T08:00:00.501+00:00", false},
      // Compared as instants where both read: 09:00 at +02:00 is 07:00 UTC.
      {"2026-03-14T09:00:00+02:00", true},
      {"2026-03-14T08:00:01Z", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(removed_by_tombstone(deleted, "a", c.updated_at), c.removed) << c.updated_at;
  }
  // An id without a tombstone is kept however old its record is.
  EXPECT_FALSE(removed_by_tombstone(deleted, "b", "2000-01-01T00:00:00+00:00"));
}

TEST(TombstoneMerge, CloudCopyReadsBothFormsAndTheLegacyIds) {
  auto current = parse_tombstone_data_bytes(
      R"({"tombstones": [{"id": "a", "deletedAt": "t", "fileType": "Snippets"}]})", "now");
  ASSERT_TRUE(current);
  EXPECT_EQ(*current, std::vector<Tombstone>{stone("a", "t")});
  // The positional form nests three deep: the root's fields, then the list in its only field, then
  // the fields of one tombstone.
  auto arrays = parse_tombstone_data_bytes(R"([[["a", "t", "Snippets"]]])", "now");
  ASSERT_TRUE(arrays);
  EXPECT_EQ(*arrays, *current);

  // A bare id carries neither a time nor a type. It becomes one tombstone for each of five file
  // types, stamped with the time the caller passes in; the vault is not among them.
  auto legacy = parse_tombstone_data_bytes(R"({"tombstones": ["x"]})", "now");
  ASSERT_TRUE(legacy);
  EXPECT_EQ(*legacy,
            (std::vector<Tombstone>{
                stone("x", "now", "Snippets"), stone("x", "now", "GeniusSnippets"),
                stone("x", "now", "PowerSnippets"), stone("x", "now", "UnprotectedPasswords"),
                stone("x", "now", "Templates")}));

  // One bad entry fails the whole parse, where the cache would read as empty. The cases are text
  // that is no JSON, a number for an entry, the byte C0, which never occurs in valid UTF-8, and an
  // object without its time and type.
  for (const char* bad : {"nope", R"({"tombstones": [1]})", "{\"tombstones\": [\"\xC0\"]}",
                          R"({"tombstones": [{"id": "a"}]})"}) {
    EXPECT_FALSE(parse_tombstone_data_bytes(bad, "now")) << bad;
  }
}

}  // namespace
}  // namespace quillet::sync
