/*
 * Runs the three imports from a file on disk to the saved store, checking the reply, the snippets
 * in memory and snippets.json together. Tables of cases share run_cases, which builds a new
 * StorageFixture for each case so that nothing carries over from one to the next. The single tests
 * set up conditions a table row cannot express, such as a second import, a moving clock, a
 * poisoned lock or a save that fails. Errors are compared as whole texts in most places, so the
 * prefix each import puts before the cause is part of what is checked.
 */
#include "storage/import_snippets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/json_write.h"
#include "storage/support/storage_fixture.h"

namespace quillet::storage {
namespace {

namespace fs = std::filesystem;
using testing_support::make_snippet;
using testing_support::StorageFixture;

using ImportStep = core::Result<ImportResult> (*)(Storage&, const fs::path&, core::Random&);

// Both time stamps are compared with this as text, so the three decimals and the written offset
// are checked too.
constexpr const char* kImportTime = "2026-03-14T09:00:00.250+00:00";  // the fixture's clock

// The fields that differ between cases. Those that must be the same for every new snippet, such as
// use count and time stamps, are checked in run_cases directly.
struct Added {
  std::string name;
  std::string abbreviation;
  std::string content;
  bool rich = false;
};

// `added` lists in store order what the import must add, so an abbreviation skipped as taken does
// not appear in it. `existing` holds abbreviations put into the store beforehand; it stands last
// with a default so that rows can leave it out.
struct ImportCase {
  std::string file_text;
  std::vector<Added> added;
  std::string error;  // empty when the import succeeds
  std::vector<std::string> existing = {};
};

// Without abbreviations the store is not touched at all. make_snippet(a, a) uses the abbreviation
// as the id too, so a list with repeats would give repeated ids. A failing ASSERT returns to the
// caller only, which then goes on with its case.
void add_existing(StorageFixture& f, const std::vector<std::string>& abbreviations) {
  if (abbreviations.empty()) return;
  ASSERT_TRUE(f.storage->snippets_store()
                  .change([&](SnippetData& root) {
                    for (const auto& a : abbreviations) root.snippets.push_back(make_snippet(a, a));
                  })
                  .ok());
}

// Runs every case on a fresh store and checks the reply, the new snippets
// (after the existing ones, in order, one time stamp, the format's tags) and
// that the file holds what memory holds.
void run_cases(ImportStep import, const std::vector<std::string>& tags,
               const std::string& message_suffix, const std::vector<ImportCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_text);
    StorageFixture f;
    add_existing(f, c.existing);
    f.write("import.src", c.file_text);
    // Read after the existing snippets are in, so a failed import must leave the file exactly as
    // that step left it, or still absent.
    const auto before = f.read("snippets.json");
    auto result = import(*f.storage, f.file("import.src"), f.random);
    auto snippets = *f.storage->snapshot_snippets();
    // A refused file must change neither memory nor disk. The `continue` is needed because the
    // checks below read `*result`, which holds no value after an error.
    if (!c.error.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().text(), c.error);
      EXPECT_EQ(snippets.size(), c.existing.size());
      EXPECT_EQ(f.read("snippets.json"), before);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(result->count, c.added.size());
    EXPECT_EQ(result->message,
              "Successfully imported " + std::to_string(c.added.size()) + message_suffix);
    // Must stop here on a mismatch, since the loop indexes by these sizes: with one existing and
    // two added snippets it reads positions 1 and 2.
    ASSERT_EQ(snippets.size(), c.existing.size() + c.added.size());
    // Collects the new ids; a repeated id would leave the set smaller than the number of added
    // snippets.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < c.added.size(); ++i) {
      const Snippet& s = snippets[c.existing.size() + i];
      const Added& want = c.added[i];
      EXPECT_EQ(s.name, want.name);
      EXPECT_EQ(s.abbreviation, want.abbreviation);
      EXPECT_EQ(s.content, want.content);
      EXPECT_EQ(s.is_rich_text, want.rich) << s.content;
      EXPECT_EQ(s.tags, tags);
      EXPECT_EQ(s.title, std::nullopt);
      EXPECT_EQ(s.created_at, kImportTime);
      EXPECT_EQ(s.updated_at, kImportTime);
      EXPECT_EQ(s.use_count, 0u);
      EXPECT_FALSE(s.disabled);
      // 36 characters with a `4` at index 14 is the text form of a version 4 UUID: 8 digits, a
      // dash, 4 digits and a dash come first, 8 + 1 + 4 + 1 = 14.
      EXPECT_EQ(s.id.size(), 36u);
      EXPECT_EQ(s.id[14], '4');
      ids.insert(s.id);
    }
    EXPECT_EQ(ids.size(), c.added.size());
    EXPECT_EQ(*f.fresh_storage()->snapshot_snippets(), snippets) << "saved once, whole";
  }
}

// The CSV import's own prefix, followed by the text that csv_file_text gives for data with NUL in
// it.
constexpr const char* kNotText = "Failed to open file: the file is not text (it holds NUL bytes)";

// The UTF-16 bytes of a text, little- or big-endian.
std::string utf16(std::u16string_view text, bool big_endian) {
  // Splits each unit into two bytes and writes them in the order asked for: 0xFEFF gives high FE
  // and low FF, so FF FE in little-endian form and FE FF in big-endian. Surrogate pairs need no
  // special care, as a u"" literal already holds them as two units.
  std::string bytes;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// For snippets from a file that gives no name: the name must then equal the abbreviation.
Added plain(std::string abbreviation, std::string content) {
  return {abbreviation, abbreviation, std::move(content), false};
}
// Only CSV cases expect this; HTML in the JSON and Beeftext cases stays plain text.
Added rich(std::string abbreviation, std::string content) {
  return {abbreviation, abbreviation, std::move(content), true};
}

// Abbreviations are compared with case: an existing `sig` blocks `sig` but not `Sig`, which also
// sorts before `fresh` because capitals come first in byte order. Empty content is accepted here,
// unlike in CSV. Encoding is checked before parsing, so a stray FF byte is a read error and not a
// parse error. The byte-order mark has to go before the reader runs, as the reader refuses it.
TEST(ImportSnippets, JsonCases) {
  // The reader's text behind the prefix this import puts before parse errors.
  const std::string no_variant =
      "Failed to parse JSON: data did not match any variant of untagged enum JsonSnippetValue";
  run_cases(import_snippets_json, {"imported"}, " snippets",
            {
                {R"({"snippets":{"sig":"Best regards"}})", {plain("sig", "Best regards")}, ""},
                {R"({"snippets":{"b":{"replacement":"x","trigger":"y"},"a":"<p>z</p>"}})",
                 {plain("a", "<p>z</p>"), plain("b", "x")},
                 ""},
                {R"({"snippets":{"sig":"new","Sig":"other","fresh":""}})",
                 {plain("Sig", "other"), plain("fresh", "")},
                 "",
                 {"sig"}},
                {R"({"snippets":{"sig":"x"}})", {}, "", {"sig"}},
                {R"({"snippets":{},"other":1})", {}, ""},
                {R"({"snippets":{"a":["x"]}})", {}, no_variant},
                {R"({"snippets":{"a":null}})", {}, no_variant},
                {R"({"snippets":{"a":{"trigger":"t"}}})", {}, no_variant},
                {R"({"other":{}})", {}, "Failed to parse JSON: missing field `snippets`"},
                {R"({"snippets":["a"]})",
                 {},
                 "Failed to parse JSON: invalid type: sequence, expected a map"},
                {"{\"snippets\":{\"a\":\"\xFF\"}}",
                 {},
                 "Failed to read file: stream did not contain valid UTF-8"},
                {"\xEF\xBB\xBF{\"snippets\":{\"sig\":\"x\"}}", {plain("sig", "x")}, ""},
            });
}

// The first of two equal keywords wins: `d` with 1 and then 2 keeps 1. This is the reverse of a
// key repeated in the JSON map, where the later value replaces the earlier one. New snippets
// follow file order, and parse errors carry a prefix that names Beeftext.
TEST(ImportSnippets, BeeftextCases) {
  run_cases(import_snippets_beeftext, {"imported", "beeftext"}, " snippets from Beeftext",
            {
                {R"({"groups":[]})", {}, ""},
                {R"({"combos":[{"keyword":"k","snippet":"s"}]})", {plain("k", "s")}, ""},
                {R"({"combos":[{"keyword":"k","snippet":"s","name":"Name"}]})",
                 {{"Name", "k", "s", false}},
                 ""},
                {R"({"combos":[{"keyword":"d","snippet":"1"},{"keyword":"d","snippet":"2"},)"
                 R"({"keyword":"e","snippet":"<b>3</b>"}]})",
                 {plain("d", "1"), plain("e", "<b>3</b>")},
                 ""},
                {R"({"combos":[{"keyword":"k","snippet":"s"},{"keyword":"j","snippet":"t"}]})",
                 {plain("j", "t")},
                 "",
                 {"k"}},
                {R"({"combos":[{"keyword":"k"}]})",
                 {},
                 "Failed to parse Beeftext JSON: missing field `snippet`"},
                {R"({"combos":[],"combos":[]})",
                 {},
                 "Failed to parse Beeftext JSON: duplicate field `combos`"},
                {"\xEF\xBB\xBF{\"combos\":[{\"keyword\":\"k\",\"snippet\":\"s\"}]}",
                 {plain("k", "s")},
                 ""},
            });
}

// Abbreviations are compared after trimming, so `  sig  ,x` followed by `sig,y` adds only the
// first. The byte-order mark must be gone before the header check, or the header row would be
// imported as a snippet. The NUL case passes its length of 5 because a plain literal would end at
// the NUL and leave valid text `a,b`.
TEST(ImportSnippets, CsvCases) {
  run_cases(import_snippets_csv, {"imported", "csv"}, " snippets from CSV",
            {
                {"sig, Best regards", {plain("sig", " Best regards")}, ""},
                {"  sig  ,x\nsig,y", {plain("sig", "x")}, ""},
                {"one\nempty,\n  ,blank\nthree,a,b", {plain("three", "a")}, ""},
                {"\xEF\xBB\xBF"
                 "abbreviation,content\r\nsig,x",
                 {plain("sig", "x")},
                 ""},
                {"b,<B>bold</B>\namp,a &amp; b\nbare,a & b",
                 {rich("b", "<B>bold</B>"), rich("amp", "a &amp; b"), plain("bare", "a & b")},
                 ""},
                {"q,\"x, \"\"y\"\"\"", {plain("q", "x, \"y\"")}, ""},
                {"ml,\"line 1\r\nline 2\"\r\nnext,n",
                 {plain("ml", "line 1\r\nline 2"), plain("next", "n")},
                 ""},
                {"bad,\xC3\x28\nok,y", {plain("ok", "y")}, ""},
                {"\xEF\xBB\xBF"
                 "sig,x",
                 {plain("sig", "x")},
                 ""},
                {"sig,x\n new ,y", {plain("new", "y")}, "", {"sig"}},
                {"", {}, ""},
                // A quote never closed loses its own record only.
                {"a,1\nb,\"2\nc,3\nd,4\n", {plain("a", "1"), plain("c", "3"), plain("d", "4")}, ""},
                {"x,\"open\r\ny,2", {plain("y", "2")}, ""},
                // UTF-16 with a byte-order mark, as spreadsheets export it.
                {utf16(u"\uFEFFsig,Best regards\r\nsmile,\U0001F600\r\n", false),
                 {plain("sig", "Best regards"), plain("smile", "\U0001F600")},
                 ""},
                {utf16(u"\uFEFFsig,x", true), {plain("sig", "x")}, ""},
                // Not text: NUL bytes, UTF-16 without its mark included.
                {std::string("a,b\0c", 5), {}, kNotText},
                {utf16(u"sig,x", false), {}, kNotText},
            });
}

// 64 KiB of random bytes are refused, not imported as junk snippets.
TEST(ImportSnippets, RandomBytesAreNotACsvFile) {
  StorageFixture f;
  // The fixed seed gives the same bytes on every run. With 65536 bytes and 256 values, about 256
  // of them should be zero, and one is enough for the refusal.
  std::mt19937 random(7);
  std::string bytes(65536, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  f.write("import.csv", bytes);
  EXPECT_EQ(import_snippets_csv(*f.storage, f.file("import.csv"), f.random).error().text(),
            kNotText);
  EXPECT_TRUE(f.storage->snapshot_snippets()->empty());
}

// Importing the same file twice into one store adds nothing the second time, since every
// abbreviation is then taken. It still has to succeed and write the store.
TEST(ImportSnippets, SampleFilesImportOnceAndStillSaveTheSecondTime) {
  struct Sample {
    const char* file;
    ImportStep import;
    std::uint64_t count;
    std::string message_suffix;
  };
  const fs::path fixtures = fs::path(QUILLET_FIXTURES) / "import";
  for (const Sample& sample : {
           Sample{"snippets_import.json", import_snippets_json, 3, " snippets"},
           Sample{"beeftext_export.json", import_snippets_beeftext, 2, " snippets from Beeftext"},
           Sample{"spreadsheet_export.csv", import_snippets_csv, 4, " snippets from CSV"},
       }) {
    SCOPED_TRACE(sample.file);
    StorageFixture f;
    auto first = sample.import(*f.storage, fixtures / sample.file, f.random);
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(first->count, sample.count);
    const auto saved = f.read("snippets.json");
    ASSERT_TRUE(saved);

    // With the file gone, only a real save can bring it back. If it stayed, the last comparison
    // would hold even when the second import wrote nothing.
    fs::remove(f.file("snippets.json"));
    auto second = sample.import(*f.storage, fixtures / sample.file, f.random);
    ASSERT_TRUE(second.ok()) << second.error().text();
    // The second run skips what the first one skipped and also what the first one added: 3 added
    // and 1 skipped at first would give 0 and 4.
    EXPECT_EQ(*second, (ImportResult{0, "Successfully imported 0" + sample.message_suffix,
                                     first->count + first->skipped}));
    EXPECT_EQ(f.read("snippets.json"), saved) << "the store is saved although nothing was added";
  }
}

TEST(ImportSnippets, SpreadsheetExportKeepsQuotedTextAndMarksHtml) {
  StorageFixture f;
  ASSERT_TRUE(import_snippets_csv(*f.storage,
                                  fs::path(QUILLET_FIXTURES) / "import" / "spreadsheet_export.csv",
                                  f.random)
                  .ok());
  const auto snippets = *f.storage->snapshot_snippets();
  // Any other size ends the test here, because the checks below index up to 3.
  ASSERT_EQ(snippets.size(), 4u);
  EXPECT_EQ(snippets[0].abbreviation, "sig") << "no byte-order mark in front";
  // A line break inside a quoted field belongs to the content and keeps its CR LF form.
  EXPECT_EQ(snippets[1].content, "12 Harbour Lane, Flat 3\r\nPortsmouth");
  EXPECT_EQ(snippets[2].content, "She said \"hi\"");
  EXPECT_TRUE(snippets[3].is_rich_text);
  EXPECT_FALSE(snippets[0].is_rich_text);
}

// The check for taken abbreviations covers disabled snippets too; otherwise enabling the old one
// later would leave two snippets under `sig`. Comparing the whole list also shows that the old
// snippet keeps its content and stays disabled.
TEST(ImportSnippets, DisabledSnippetStillHoldsItsAbbreviation) {
  StorageFixture f;
  Snippet disabled = make_snippet("id-1", "sig");
  disabled.disabled = true;
  ASSERT_TRUE(f.storage->snippets_store()
                  .change([&](SnippetData& root) { root.snippets.push_back(disabled); })
                  .ok());
  f.write("import.csv", "sig,new text");
  auto result = import_snippets_csv(*f.storage, f.file("import.csv"), f.random);
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->count, 0u);
  EXPECT_EQ(*f.storage->snapshot_snippets(), std::vector<Snippet>{disabled});
}

// A clock that moves on by a second each time it is read.
class TickingClock final : public core::Clock {
 public:
  // Takes only the start time from the other clock and keeps no link to it.
  explicit TickingClock(core::Clock& start) : time_(start.utc_now()) {}
  // Moves on before returning, so the first reading is the start plus one second and two readings
  // are never equal.
  core::UtcTime utc_now() override { return time_ += std::chrono::seconds(1); }
  // Monotonic time stays at its zero value and sleep returns at once, so code that waits for time
  // to pass on this clock would not see it move.
  core::MonotonicTime monotonic_now() override { return {}; }
  void sleep(std::chrono::nanoseconds) override {}

 private:
  core::UtcTime time_;
};

// With a clock that stands still, a stamp taken for each snippet would look the same as one taken
// for the import. Here a second reading would differ by a second, so equal stamps on all three
// snippets show that the time was read once for them.
TEST(ImportSnippets, OneTimeStampPerImport) {
  StorageFixture f;
  TickingClock ticking(f.clock);
  // Uses the fixture's folder and services but replaces the clock. It is declared after `ticking`
  // and so destroyed before it.
  Storage storage(StoreServices{f.dir_.path(), ticking, f.login, f.pending});
  f.write("import.csv", "a,1\nb,2\nc,3");
  ASSERT_TRUE(import_snippets_csv(storage, f.file("import.csv"), f.random).ok());
  const auto snippets = *storage.snapshot_snippets();
  ASSERT_EQ(snippets.size(), 3u);
  for (const Snippet& s : snippets) {
    EXPECT_EQ(s.created_at, snippets[0].created_at);
    EXPECT_EQ(s.updated_at, snippets[0].created_at);
  }
}

TEST(ImportSnippets, FileThatCannotBeRead) {
  StorageFixture f;
  const fs::path missing = f.file("missing.json");
  const std::string cause = "No such file or directory (os error 2)";
  EXPECT_EQ(import_snippets_json(*f.storage, missing, f.random).error().text(),
            "Failed to read file: " + cause);
  EXPECT_EQ(import_snippets_beeftext(*f.storage, missing, f.random).error().text(),
            "Failed to read file: " + cause);
  EXPECT_EQ(import_snippets_csv(*f.storage, missing, f.random).error().text(),
            "Failed to open file: " + cause);
  // A folder opens but cannot be read: an error, not an empty import.
  EXPECT_EQ(import_snippets_csv(*f.storage, f.dir_.path(), f.random).error().text(),
            "Failed to open file: Is a directory (os error 21)");
  EXPECT_FALSE(f.read("snippets.json"));
}

TEST(ImportSnippets, BrokenStoreAddsNothing) {
  StorageFixture f;
  try {
    // The guard has to live inside the try block: the exception destroys it while the stack
    // unwinds, and that is what poisons the lock.
    auto guard = f.storage->write_lock_snippets();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("worker failed");
  } catch (const std::runtime_error&) {
  }
  // The file itself is valid, so the error can come only from the store.
  f.write("import.csv", "a,b");
  EXPECT_EQ(import_snippets_csv(*f.storage, f.file("import.csv"), f.random).error().text(),
            "Lock error: poisoned lock: another task failed inside");
  EXPECT_FALSE(f.read("snippets.json"));
}

// After a failed save the import reports an error although the snippet is in memory. A caller must
// not read `Save error` as nothing added; trying the same file again would find `sig` taken and
// skip it.
TEST(ImportSnippets, FailedSaveKeepsTheNewSnippetsInMemory) {
  StorageFixture f;
  ASSERT_TRUE(f.storage->snapshot_snippets().ok());  // loaded before the file is blocked
  // Turns snippets.json into a folder with another folder inside, so it can neither be written as
  // a file nor removed as an empty folder.
  fs::create_directories(f.file("snippets.json") / "in the way");
  f.write("import.json", R"({"snippets":{"sig":"x"}})");
  auto result = import_snippets_json(*f.storage, f.file("import.json"), f.random);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().text().starts_with("Save error: ")) << result.error().text();
  const auto snippets = *f.storage->snapshot_snippets();
  ASSERT_EQ(snippets.size(), 1u);
  EXPECT_EQ(snippets[0].abbreviation, "sig");
}

// Comparing the written text fixes the key names and their order as well as the values.
TEST(ImportSnippets, ResultReply) {
  EXPECT_EQ(
      *core::to_compact(core::write_record(ImportResult{3, "Successfully imported 3 snippets", 2})),
      R"({"count":3,"message":"Successfully imported 3 snippets","skipped":2})");
}

// The reply says how much of the file was not imported: records that make no
// snippet and abbreviations already taken, by the store or earlier in the file.
TEST(ImportSnippets, CountsWhatItSkipped) {
  struct Case {
    ImportStep import;
    std::string file_text;
    std::uint64_t count;
    std::uint64_t skipped;
  };
  // The first file has seven records. `a,x` and `b,z` are added; the single field, the blank
  // abbreviation, the empty content, the second `a` and the taken `old` make five skipped. In the
  // Beeftext case only the first `a` is added, so 1 and 2. An empty file has no records and so
  // nothing to skip.
  for (const Case& c : std::vector<Case>{
           {import_snippets_csv, "a,x\nonly one field\n ,blank\nempty,\na,again\nold,y\nb,z", 2, 5},
           {import_snippets_csv, "", 0, 0},
           {import_snippets_json, R"({"snippets":{"a":"x","old":"y","b":{"replacement":"z"}}})", 2,
            1},
           {import_snippets_beeftext,
            R"({"combos":[{"keyword":"a","snippet":"x"},{"keyword":"a","snippet":"y"},)"
            R"({"keyword":"old","snippet":"z"}]})",
            1, 2},
       }) {
    SCOPED_TRACE(c.file_text);
    StorageFixture f;
    // Each case starts with `old` taken, so skips caused by the store and skips caused by the file
    // itself add up in one number.
    add_existing(f, {"old"});
    f.write("import.src", c.file_text);
    auto result = c.import(*f.storage, f.file("import.src"), f.random);
    ASSERT_TRUE(result.ok()) << result.error().text();
    EXPECT_EQ(result->count, c.count);
    EXPECT_EQ(result->skipped, c.skipped);
  }
}

}  // namespace
}  // namespace quillet::storage
