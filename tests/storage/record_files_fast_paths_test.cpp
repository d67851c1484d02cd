// The data files are read straight from their text and written straight from
// the records; here both are held against the document paths on generated
// records of every file (and on generated damage to their texts), and a large
// generated snippets file makes the round trip through the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/support/fast_path_checks.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/root_file.h"
#include "storage/snippet.h"
#include "storage/support/storage_fixture.h"
#include "storage/template.h"
#include "storage/unprotected_password.h"
#include "storage/vault_records.h"
#include "bookkeeping/sync_state.h"
#include "bookkeeping/tombstones.h"

namespace quillet::storage {
namespace {

using core::testing::expect_fast_paths_agree;
using core::testing::TextMaker;

// Fields not set here keep their defaults. The maker hands out its values in sequence, so adding
// or moving a draw changes all records generated after it.
Settings make_settings(TextMaker& m) {
  Settings s;
  // The cast keeps the low 32 bits, so 4294967301 would become 5; max_suggestions takes the number
  // without a cast.
  s.trigger_delay = static_cast<std::uint32_t>(m.number());
  s.max_suggestions = m.number();
  s.auto_start = m.coin();
  s.snippets_path = m.text();
  s.expand_on_type = m.coin();
  s.create_snippet_shortcut = m.text();
  for (int i = m.pick(0, 2); i > 0; --i) s.ignored_windows.push_back({m.text(), m.text()});
  // Assignment evaluates its right side first, so the value is drawn before its key. A key drawn
  // twice keeps the later value, and the map may end up with fewer entries than rounds.
  for (int i = m.pick(0, 2); i > 0; --i) s.keyboard_inverter_custom_map[m.text()] = m.text();
  s.auto_check_updates = m.coin();
  return s;
}

Snippet make_snippet(TextMaker& m) {
  // The values go in by position and must follow the order of the fields. Most neighbours are
  // texts, so two swapped ones would still compile. Braces evaluate from left to right, which
  // keeps the sequence of draws fixed.
  return Snippet{m.text(),       m.text(), m.text(),
                 m.maybe_text(), m.text(), m.texts(),
                 m.text(),       m.text(), static_cast<std::uint32_t>(m.number()),
                 m.coin(),       m.coin()};
}

SnippetData make_snippet_data(TextMaker& m) {
  // The snippet list starts empty and is filled below, so settings and owner id are drawn before
  // the first snippet.
  SnippetData data{{}, make_settings(m), m.maybe_text()};
  for (int i = m.pick(0, 4); i > 0; --i) data.snippets.push_back(make_snippet(m));
  return data;
}

GeniusSnippetData make_genius_data(TextMaker& m) {
  GeniusSnippetData data;
  for (int i = m.pick(0, 4); i > 0; --i) {
    data.snippets.push_back(GeniusSnippet{m.text(), m.text(), m.maybe_text(), m.text(), m.texts(),
                                          m.text(), m.text(),
                                          static_cast<std::uint32_t>(m.number()), m.coin()});
  }
  // May come out absent, which gives the owner fallback test below records both with and without
  // an owner.
  data.owner_id = m.maybe_text();
  return data;
}

BrowserAction make_action(TextMaker& m) {
  using namespace browser;
  // Each kind of action has its own number, and 15 falls to the default. A new kind needs both a
  // case and a wider range, or it is not generated.
  switch (m.pick(0, 15)) {
    case 0:
      return {Navigate{m.text()}};
    case 1:
      return {WaitFor{m.text(), m.number()}};
    case 2:
      return {Click{m.text()}};
    case 3:
      return {Type{m.text(), m.text()}};
    case 4:
      return {Clear{m.text()}};
    case 5:
      return {Press{m.text()}};
    case 6:
      return {GetText{m.text(), m.text()}};
    case 7:
      return {GetAttribute{m.text(), m.text(), m.text()}};
    case 8:
      return {Delay{m.number()}};
    case 9:
      return {Script{m.text(), m.maybe_text()}};
    case 10:
      return {Screenshot{m.maybe_text()}};
    case 11:
      return {Select{m.text(), m.text()}};
    case 12:
      return {Check{m.text(), m.coin()}};
    case 13:
      return {ScrollTo{m.text()}};
    case 14:
      return {Focus{m.text()}};
    default:
      return {Hover{m.text()}};
  }
}

PowerElement make_element(TextMaker& m) {
  switch (m.pick(0, 4)) {
    case 0:
      return {power::Text{m.text(), m.coin()}};
    case 1:
      return {power::Tab{}};
    case 2:
      return {power::Enter{}};
    case 3:
      return {power::Launch{m.text(), m.text()}};
    // The only element that nests further records: its action list is left empty in the braces and
    // filled afterwards.
    default: {
      BrowserConfig config{m.text(),
                           m.coin(),
                           {},
                           m.coin(),
                           m.maybe_text(),
                           static_cast<std::uint32_t>(m.number()),
                           static_cast<std::uint32_t>(m.number())};
      for (int i = m.pick(0, 4); i > 0; --i) config.actions.push_back(make_action(m));
      return {power::Browser{std::move(config)}};
    }
  }
}

PowerSnippetData make_power_data(TextMaker& m) {
  PowerSnippetData data;
  // The snippet is declared inside the loop, so nothing carries over from one round to the next
  // and it can be moved into the list.
  for (int i = m.pick(0, 3); i > 0; --i) {
    PowerSnippet snippet;
    snippet.id = m.text();
    snippet.abbreviation = m.text();
    snippet.title = m.maybe_text();
    snippet.shortcut = m.maybe_text();
    for (int e = m.pick(0, 4); e > 0; --e) snippet.elements.push_back(make_element(m));
    snippet.tags = m.texts();
    snippet.created_at = m.text();
    snippet.updated_at = m.text();
    snippet.use_count = static_cast<std::uint32_t>(m.number());
    snippet.disabled = m.coin();
    data.snippets.push_back(std::move(snippet));
  }
  data.owner_id = m.maybe_text();
  return data;
}

TemplateData make_template_data(TextMaker& m) {
  TemplateData data;
  for (int i = m.pick(0, 4); i > 0; --i) {
    Template item;
    item.id = m.text();
    item.name = m.text();
    item.abbreviation = m.text();
    item.content = m.maybe_text();
    // The four clipboard parts are drawn one by one, so they can be present or absent in any mix.
    item.clipboard_data = {m.maybe_text(), m.maybe_text(), m.maybe_text(), m.maybe_text()};
    item.tags = m.texts();
    item.created_at = m.text();
    item.updated_at = m.text();
    item.use_count = static_cast<std::uint32_t>(m.number());
    item.disabled = m.coin();
    data.templates.push_back(std::move(item));
  }
  data.owner_id = m.maybe_text();
  return data;
}

UnprotectedPasswordData make_password_data(TextMaker& m) {
  UnprotectedPasswordData data;
  for (int i = m.pick(0, 4); i > 0; --i) {
    // The password is the one value wrapped as SecretBytes. The three closing coins fill flags by
    // position, one more than a vault entry takes.
    data.passwords.push_back(UnprotectedPassword{
        m.text(), m.text(), m.text(), m.maybe_text(), crypto::SecretBytes::from_text(m.text()),
        m.maybe_text(), m.texts(), m.text(), m.text(), static_cast<std::uint32_t>(m.number()),
        m.coin(), m.coin(), m.coin()});
  }
  data.owner_id = m.maybe_text();
  return data;
}

// A vault's entries are a bare list without an owner id, so the record checked at the top level is
// the vector itself.
std::vector<VaultEntry> make_vault_entries(TextMaker& m) {
  std::vector<VaultEntry> entries;
  for (int i = m.pick(0, 4); i > 0; --i) {
    entries.push_back(VaultEntry{m.text(), m.text(), m.text(), m.maybe_text(),
                                 crypto::SecretBytes::from_text(m.text()), m.maybe_text(),
                                 m.texts(), m.text(), m.text(),
                                 static_cast<std::uint32_t>(m.number()), m.coin(), m.coin()});
  }
  return entries;
}

sync::SyncState make_sync_state(TextMaker& m) {
  sync::SyncState state{m.maybe_text(), {}, m.coin(), m.number()};
  for (int i = m.pick(0, 3); i > 0; --i) {
    state.pending_changes.push_back(
        {m.text(), static_cast<sync::FileType>(m.pick(0, 6)), m.text()});
  }
  return state;
}

sync::TombstoneData make_tombstones(TextMaker& m) {
  sync::TombstoneData data;
  for (int i = m.pick(0, 4); i > 0; --i) data.tombstones.push_back({m.text(), m.text(), m.text()});
  return data;
}

// Shared by the tests below, so raising it lengthens all the agreement checks as well as the loop
// of the owner fallback test.
constexpr int kValues = 60;
constexpr int kDamagesEach = 4;

TEST(RecordFilesFastPaths, SnippetsFile) {
  // The closing number differs from call to call, 11 to 20 in these tests, while the makers built
  // by hand further down take 21 and 22.
  expect_fast_paths_agree<SnippetData>(make_snippet_data, kValues, kDamagesEach, 11);
}

TEST(RecordFilesFastPaths, GeniusSnippetsFile) {
  expect_fast_paths_agree<GeniusSnippetData>(make_genius_data, kValues, kDamagesEach, 12);
}

TEST(RecordFilesFastPaths, PowerSnippetsFile) {
  expect_fast_paths_agree<PowerSnippetData>(make_power_data, kValues, kDamagesEach, 13);
}

TEST(RecordFilesFastPaths, TemplatesFile) {
  expect_fast_paths_agree<TemplateData>(make_template_data, kValues, kDamagesEach, 14);
}

TEST(RecordFilesFastPaths, UnprotectedPasswordsFile) {
  expect_fast_paths_agree<UnprotectedPasswordData>(make_password_data, kValues, kDamagesEach, 15);
}

TEST(RecordFilesFastPaths, SealedVaultEntriesAndVaultFiles) {
  expect_fast_paths_agree<std::vector<VaultEntry>>(make_vault_entries, kValues, kDamagesEach, 16);
  // These two vault records are flat, so a lambda is enough to make them.
  expect_fast_paths_agree<VaultConfig>(
      [](TextMaker& m) {
        return VaultConfig{m.text(), m.text(), m.text(), static_cast<std::uint32_t>(m.number())};
      },
      kValues, kDamagesEach, 17);
  expect_fast_paths_agree<EncryptedVaultData>(
      [](TextMaker& m) {
        return EncryptedVaultData{m.text(), m.text(), m.text()};
      },
      kValues, kDamagesEach, 18);
}

TEST(RecordFilesFastPaths, SyncBookkeepingFiles) {
  expect_fast_paths_agree<sync::SyncState>(make_sync_state, kValues, kDamagesEach, 19);
  expect_fast_paths_agree<sync::TombstoneData>(make_tombstones, kValues, kDamagesEach, 20);
}

// The owner id a save puts into a file without one stands last, as the
// document's writer puts it.
TEST(RecordFilesFastPaths, OwnerFallbackIsWrittenAsTheDocumentWritesIt) {
  TextMaker maker(21);
  for (int i = 0; i < kValues; ++i) {
    const GeniusSnippetData data = make_genius_data(maker);
    const std::string fallback = maker.text();
    auto document = core::write_value(data);
    // An owner id already in the record wins and the fallback is ignored. Both texts are compared
    // whole, so a misplaced key fails as surely as a wrong value.
    if (!data.owner_id) document["ownerId"] = fallback;
    EXPECT_EQ(*serialize_root(data, fallback), *core::to_file_text(document));
  }
}

// Six thousand generated snippets saved by the store and loaded again:
// the file is byte for byte what the document writer gives, the document
// reader reads the same records, and a new store loads them whole.
TEST(RecordFilesFastPaths, LargeSnippetsFileRoundTrip) {
  testing_support::StorageFixture f;
  TextMaker maker(22);
  SnippetData data = make_snippet_data(maker);
  // With an owner id set, the save has no need of a fallback, and the file can be compared with
  // this very record.
  data.owner_id = "owner-1";
  data.snippets.clear();
  for (int i = 0; i < 6000; ++i) {
    Snippet snippet = make_snippet(maker);
    // Generated ids could repeat. Numbered ones are unique, so the lookup of id-5999 at the end
    // can only mean the last snippet.
    snippet.id = "id-" + std::to_string(i);
    data.snippets.push_back(std::move(snippet));
  }
  // Replaces the whole root, settings and owner id included, not just the snippets.
  ASSERT_TRUE(f.storage->snippets_store().change([&](SnippetData& root) { root = data; }).ok());

  const auto text = f.read("snippets.json");
  ASSERT_TRUE(text);
  // Asks for more than 100 bytes a snippet on average, so the test cannot pass on a file that is
  // small by accident.
  EXPECT_GT(text->size(), 600'000u);
  EXPECT_EQ(*text, *core::to_file_text(core::write_value(data)));
  const auto document = core::parse_record_via_document<SnippetData>(*text);
  ASSERT_TRUE(document.ok()) << document.error().text();
  EXPECT_TRUE(*document == data);
  // The fast reader must accept this text by itself; an empty result fails here, even though the
  // document reader has managed it.
  const auto fast = core::parse_record_fast<SnippetData>(*text);
  ASSERT_TRUE(fast);
  EXPECT_TRUE(*fast == data);

  // A fresh storage has to take its records from the file, so these checks cover loading and not
  // the memory of the store that saved.
  auto again = f.fresh_storage();
  EXPECT_EQ(*again->snapshot_snippets(), data.snippets);
  EXPECT_EQ(*again->current_settings(), data.settings);
  EXPECT_EQ((*again->find_snippet("id-5999"))->id, "id-5999");
}

}  // namespace
}  // namespace quillet::storage
