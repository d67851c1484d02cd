#include "sync/engine/support/sync_device.h"

#include "auth/login_state.h"

namespace quillet::testing_support {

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

core::Status SyncDevice::sign_in() {
  const std::string fp = fingerprint();
  token = cloud.open_session(kSyncUser, fp);
  store.login.set_auth_state(auth::AuthState{kSyncUser, "ann@example.com",
                                             crypto::SecretBytes::from_text(token), fp,
                                             "2026-03-14T09:00:00+00:00"});
  return engine->start_sync(kSyncUser, crypto::SecretBytes::from_text(token), fp);
}

sync::SyncResult SyncDevice::synced() {
  // Each pass happens at a later time than the last of either device.
  advance(std::chrono::seconds(1));
  auto result = pass();
  EXPECT_TRUE(result) << (result ? "" : result.error().text());
  if (!result) return {};
  return *result;
}

void SyncDevice::put_snippet(const std::string& id, const std::string& updated_at,
                             const std::string& content) {
  storage::Snippet snippet = make_snippet(id, "abbr-" + id);
  snippet.updated_at = updated_at;
  snippet.content = content;
  ASSERT_TRUE(store.storage->snippets_store().change([&](storage::SnippetData& root) {
    std::erase_if(root.snippets, [&](const storage::Snippet& s) { return s.id == id; });
    root.snippets.push_back(snippet);
  }));
}

void SyncDevice::delete_snippet(const std::string& id) {
  ASSERT_TRUE(store.storage->snippets_store().change([&](storage::SnippetData& root) {
    std::erase_if(root.snippets, [&](const storage::Snippet& s) { return s.id == id; });
  }));
  ASSERT_TRUE(store.storage->record_tombstone(id, "Snippets"));
}

std::vector<std::string> SyncDevice::snippet_ids() {
  std::vector<std::string> ids;
  auto snippets = store.storage->snapshot_snippets();
  EXPECT_TRUE(snippets);
  if (!snippets) return ids;
  for (const storage::Snippet& s : *snippets) ids.push_back(s.id);
  return ids;
}

SyncTest::SyncTest() {
  cloud.add_user(kSyncUser, "ann@example.com", "a password of ann");
  a = std::make_unique<SyncDevice>(cloud, "machine-a", settings());
  b = std::make_unique<SyncDevice>(cloud, "machine-b", settings());
}

void SyncTest::TearDown() {
  a.reset();
  b.reset();
  EXPECT_TRUE(cloud.violations().empty());
  for (const std::string& v : cloud.violations()) ADD_FAILURE() << v;
  for (const std::string& token : cloud.issued_tokens()) {
    for (const std::string& line : log.err_lines()) {
      EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
    for (const std::string& line : log.out_lines()) {
      EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
  }
}

account::CloudSettings SyncTest::settings() const {
  account::CloudSettings s;
  s.base_url = cloud.base_url();
  s.anon_key = std::string(FakeCloud::kAnonKey);
  s.credential_salt = "sync-tests-salt-24-chars";
  s.storage_timeout = std::chrono::seconds(5);
  s.check_timeout = std::chrono::seconds(5);
  return s;
}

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
