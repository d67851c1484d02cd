/*
 * Simulates devices that sync through one fake cloud, and pairs two of them in a fixture. Test
 * helpers edit a device's store or vault, a pass of its engine exchanges the edits with the cloud,
 * and the listing helpers read back what arrived. sign_in comes before the passes, because it
 * gives the login state and the engine their session. At teardown the fixture destroys both
 * devices first and only then examines the cloud's violations and the captured log.
 */
#include "sync/support/sync_device.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "bookkeeping/login_state.h"
#include "core/files.h"
#include "storage/root_file.h"
#include "storage/vault_lifecycle.h"

namespace quillet::testing_support {

// Members are built in the order the class declares them, so the store, the identity and
// vault_watch exist before the vault, and the vault before the engine that works on it.
// Destruction runs the other way and ends the engine first. One vault callback captures `this`, so
// a device must stay at its address; the fixture holds each one by unique_ptr for its whole life.
SyncDevice::SyncDevice(FakeCloud& cloud_, std::string machine, account::CloudSettings settings,
                       std::chrono::nanoseconds loop_second)
    : cloud(cloud_),
      identity(std::move(machine), "desk"),
      vault(storage::VaultServices{
          store.dir_.path(), store.clock, store.random, vault_watch, [] { return false; },
          [this] { store.pending.record_pending_change(sync::FileType::Vault); }}),
      engine(std::make_unique<sync::SyncEngine>(
          sync::SyncServices{store.clock, loops, *store.storage, vault, store.login, identity,
                             nullptr, std::move(settings), loop_second})) {}

// One token and one fingerprint go to the cloud, the login state and the engine, so that the three
// agree on the session. A second call opens another session and overwrites `token`; a test that
// still needs the earlier token must copy it first.
core::Status SyncDevice::sign_in() {
  const std::string fp = fingerprint();
  token = cloud.open_session(kSyncUser, fp);
  store.login.set_auth_state(auth::AuthState{kSyncUser, "ann@example.com",
                                             crypto::SecretBytes::from_text(token), fp,
                                             "2026-03-14T09:00:00+00:00"});
  return engine->start_sync(kSyncUser, crypto::SecretBytes::from_text(token), fp);
}

// Requires only that the pass ran. Errors of single files stay in the returned result, so a caller
// that needs a clean pass has to check `success` itself.
sync::SyncResult SyncDevice::synced() {
  // Each pass happens at a later time than the last of either device.
  advance(std::chrono::seconds(1));
  auto result = pass();
  EXPECT_TRUE(result) << (result ? "" : result.error().text());
  // EXPECT_TRUE does not leave the function, so this return keeps an absent result from being
  // dereferenced.
  if (!result) return {};
  return *result;
}

// The caller chooses `updated_at` instead of the device's clock, which lets a test decide which
// side holds the newer record. A failed ASSERT here ends only this helper; the calling test runs
// on.
void SyncDevice::put_snippet(const std::string& id, const std::string& updated_at,
                             const std::string& content) {
  storage::Snippet snippet = make_snippet(id, "abbr-" + id);
  snippet.updated_at = updated_at;
  snippet.content = content;
  ASSERT_TRUE(store.storage->snippets_store().change([&](storage::SnippetData& root) {
    // Erasing before appending keeps the id unique, and moves a replaced snippet to the end of the
    // list.
    std::erase_if(root.snippets, [&](const storage::Snippet& s) { return s.id == id; });
    root.snippets.push_back(snippet);
  }));
}

void SyncDevice::delete_snippet(const std::string& id) {
  ASSERT_TRUE(store.storage->snippets_store().change([&](storage::SnippetData& root) {
    std::erase_if(root.snippets, [&](const storage::Snippet& s) { return s.id == id; });
  }));
  // The tombstone is recorded only once the removal has succeeded. It is what tells the other
  // device that the record was deleted, not merely never received here.
  ASSERT_TRUE(store.storage->record_tombstone(id, "Snippets"));
}

// Needs an unlocked vault. The setter takes the whole list, so the present entries are copied out
// and handed back with the new one appended. Unlike put_snippet, this does not look for an entry
// with the same id.
void SyncDevice::add_vault_entry(const std::string& id, const std::string& updated_at) {
  ASSERT_TRUE(vault.is_vault_unlocked());
  std::vector<storage::VaultEntry> entries = vault.vault_entries_snapshot();
  storage::VaultEntry entry;
  entry.id = id;
  entry.name = "Entry " + id;
  entry.abbreviation = "v-" + id;
  entry.password = crypto::SecretBytes::from_text("secret of " + id);
  entry.created_at = entry.updated_at = updated_at;
  entries.push_back(std::move(entry));
  vault.set_vault_entries(std::move(entries));
  ASSERT_TRUE(vault.save_vault());
}

// Reads the vault's files, not the open `vault` member, so it shows what was saved and leaves this
// device's vault as it is.
std::vector<std::string> SyncDevice::vault_ids(const std::string& password) {
  return vault_ids_in(store.dir_.path(), password);
}

// Looks at the folder's direct children only, directories included. The order is whatever the file
// system gives, and a missing folder throws.
std::vector<std::filesystem::path> entries_starting_with(const std::filesystem::path& folder,
                                                         std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found;
}

// Opens a separate, short-lived vault state over the folder, with a clock, a seeded random source
// and an executor of its own. It has no change callback, so looking at a vault records no pending
// change on a device.
std::vector<std::string> vault_ids_in(const std::filesystem::path& folder,
                                      const std::string& password) {
  core::VirtualClock clock(core::UtcTime{});
  core::SeededRandom random{7};
  core::SerialExecutor watch;
  storage::VaultState opened(
      storage::VaultServices{folder, clock, random, watch, [] { return false; }, nullptr});
  auto entries = storage::vault_unlock(opened, crypto::SecretBytes::from_text(password));
  EXPECT_TRUE(entries) << folder << ": " << (entries ? "" : entries.error().text());
  std::vector<std::string> ids;
  if (!entries) return ids;
  for (const storage::VaultEntryDisplay& entry : *entries) ids.push_back(entry.id);
  return ids;
}

// Keeps the store's order, so a caller may compare the ids as a sequence.
std::vector<std::string> SyncDevice::snippet_ids() {
  std::vector<std::string> ids;
  auto snippets = store.storage->snapshot_snippets();
  EXPECT_TRUE(snippets);
  if (!snippets) return ids;
  for (const storage::Snippet& s : *snippets) ids.push_back(s.id);
  return ids;
}

// Goes through a newly made storage, so a change held in memory but not written to the file shows
// up as a difference from snippet_ids.
std::vector<std::string> SyncDevice::snippet_ids_after_restart() {
  std::vector<std::string> ids;
  auto snippets = store.fresh_storage()->snapshot_snippets();
  EXPECT_TRUE(snippets);
  if (!snippets) return ids;
  for (const storage::Snippet& s : *snippets) ids.push_back(s.id);
  return ids;
}

namespace {

template <class Kind>
::testing::AssertionResult file_reads(const std::filesystem::path& dir) {
  auto text = core::read_file_if_present(dir / Kind::file_name);
  if (!text) return ::testing::AssertionFailure() << Kind::file_name << ": " << text.error().text();
  // The result has two layers: the outer one fails on a read error, the inner one is empty when
  // there is no file. A missing file passes, as a device may have no records of that kind.
  if (!*text) return ::testing::AssertionSuccess();
  if (auto root = storage::parse_root<typename Kind::Root>(**text); !root) {
    return ::testing::AssertionFailure() << Kind::file_name << ": " << root.error().text();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult SyncDevice::files_read() const {
  const std::filesystem::path& dir = store.dir_.path();
  // The checks all run while the list is being built; the loop then returns the first failure in
  // list order.
  for (auto result :
       {file_reads<storage::SnippetsKind>(dir), file_reads<storage::GeniusSnippetsKind>(dir),
        file_reads<storage::PowerSnippetsKind>(dir),
        file_reads<storage::UnprotectedPasswordsKind>(dir),
        file_reads<storage::TemplatesKind>(dir)}) {
    if (!result) return result;
  }
  // Parsing alone is not enough: a file that was moved aside leaves a missing or a new one in its
  // place, and both pass the checks above.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".unreadable-") != std::string::npos) {
      return ::testing::AssertionFailure() << "moved aside: " << name;
    }
  }
  return ::testing::AssertionSuccess();
}

// The user must exist before a device can open a session. Signing in is left to the tests, so one
// that needs a single device can leave the other idle.
SyncTest::SyncTest() {
  cloud.add_user(kSyncUser, "ann@example.com", "a password of ann");
  a = std::make_unique<SyncDevice>(cloud, "machine-a", settings());
  b = std::make_unique<SyncDevice>(cloud, "machine-b", settings());
  // The devices' clocks and the cloud's agree, as they do on most machines.
  cloud.set_clock_offset(std::chrono::floor<std::chrono::seconds>(
      a->store.clock.utc_now() - std::chrono::system_clock::now()));
}

void SyncTest::TearDown() {
  // carries_secret needs the fingerprints after the devices are gone. Destroying the devices
  // before the checks lets the checks cover what the engines log or send while shutting down.
  fingerprints_ = {a->fingerprint(), b->fingerprint()};
  a.reset();
  b.reset();
  EXPECT_TRUE(cloud.violations().empty());
  for (const std::string& v : cloud.violations()) ADD_FAILURE() << v;
  for (const std::string& line : log.err_lines()) EXPECT_FALSE(carries_secret(line)) << line;
  for (const std::string& line : log.out_lines()) EXPECT_FALSE(carries_secret(line)) << line;
}

// Slides a 12-character window over each secret, so a truncated piece is found as well as the
// whole. A secret of 17 characters gives the windows starting at 0 to 5.
bool SyncTest::carries_secret(std::string_view text) const {
  constexpr std::size_t kPiece = 12;
  std::vector<std::string> secrets = cloud.issued_tokens();
  if (a && b) {
    secrets.push_back(a->fingerprint());
    secrets.push_back(b->fingerprint());
  } else {
    secrets.insert(secrets.end(), fingerprints_.begin(), fingerprints_.end());
  }
  for (const std::string& secret : secrets) {
    // Written as a sum because `size() - kPiece` would wrap around for a secret shorter than 12
    // characters; such a secret yields no window.
    for (std::size_t at = 0; at + kPiece <= secret.size(); ++at) {
      if (text.find(std::string_view(secret).substr(at, kPiece)) != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

// The matcher counts repetitions, so a record that a merge doubled fails here even though its id
// is expected.
void SyncTest::expect_both_hold(const std::vector<std::string>& ids) {
  for (SyncDevice* device : {a.get(), b.get()}) {
    EXPECT_THAT(device->snippet_ids(), ::testing::UnorderedElementsAreArray(ids));
    EXPECT_THAT(device->snippet_ids_after_restart(), ::testing::UnorderedElementsAreArray(ids));
    EXPECT_TRUE(device->files_read());
  }
}

account::CloudSettings SyncTest::settings() const {
  account::CloudSettings s;
  s.base_url = cloud.base_url();
  s.anon_key = std::string(FakeCloud::kAnonKey);
  s.credential_salt = "sync-tests-salt-24-chars";
  s.storage_timeout = std::chrono::seconds(5);
  s.check_timeout = std::chrono::seconds(5);
  s.max_download_bytes = 1 << 20;
  return s;
}

// Counts the calls of both devices since the fixture began. To measure one pass, take the number
// before and after it.
std::size_t SyncTest::requests(const std::string& action, const std::string& path) const {
  std::size_t n = 0;
  for (const FakeCloud::Call& call : cloud.calls_of("sync-storage")) {
    if (call.action == action && call.path == path) ++n;
  }
  return n;
}

bool SyncTest::logged(std::string_view part) const {
  for (const std::string& line : log.err_lines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quillet::testing_support
