// What one edit costs sync at 1,000 and 10,000 snippets: two devices of one
// account against the tests' fake cloud on 127.0.0.1, one edit on the first,
// then a pass on each. Reported per edit: the bytes the editing device sends
// (its uploads) and receives (its downloads), the same for the device that
// takes the edit, and the time of each pass. The cloud offers no partial
// write, so every change sends the whole file; and a pass reads the copy it
// replaces before it writes, so the editing device downloads it too.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bookkeeping/support/fixed_identity.h"
#include "core/executor.h"
#include "core/rfc3339.h"
#include "storage/storage.h"
#include "storage/support/storage_fixture.h"
#include "storage/vault_state.h"
#include "support/fake_cloud.h"
#include "sync/sync_engine.h"

namespace {

using namespace quillet;
using testing_support::FakeCloud;

constexpr const char* kUser = "bench-user";

account::CloudSettings settings(const FakeCloud& cloud) {
  account::CloudSettings s;
  s.base_url = cloud.base_url();
  s.anon_key = std::string(FakeCloud::kAnonKey);
  s.credential_salt = "bench-sync-salt-24-chars";
  s.max_download_bytes = 64 << 20;
  return s;
}

struct Device {
  Device(FakeCloud& cloud, const std::string& machine)
      : identity(machine, "bench"),
        vault(storage::VaultServices{store.dir_.path(), store.clock, store.random, watch,
                                     [] { return false; }, nullptr}),
        engine(std::make_unique<sync::SyncEngine>(
            sync::SyncServices{store.clock, loops, *store.storage, vault, store.login, identity,
                               nullptr, settings(cloud)})) {
    const std::string fingerprint = auth::device_fingerprint(identity);
    const std::string token = cloud.open_session(kUser, fingerprint);
    store.login.set_auth_state(auth::AuthState{kUser, "b@x.io",
                                               crypto::SecretBytes::from_text(token), fingerprint,
                                               "2026-03-14T09:00:00+00:00"});
    if (!engine->start_sync(kUser, crypto::SecretBytes::from_text(token), fingerprint)) {
      throw std::runtime_error("sync did not start");
    }
  }
  void pass() {
    store.clock.advance(std::chrono::seconds(1));
    auto result = engine->run_sync_pass();
    if (!result || !result->success) throw std::runtime_error("a pass failed");
  }

  testing_support::StorageFixture store;
  testing_support::FixedIdentity identity;
  core::SerialExecutor watch;
  storage::VaultState vault;
  core::ThreadExecutor loops;
  std::unique_ptr<sync::SyncEngine> engine;
};

// Bytes up and down of the calls since `from`.
struct Traffic {
  double sent = 0;
  double received = 0;
};
Traffic traffic(const FakeCloud& cloud, std::size_t from) {
  Traffic t;
  const auto calls = cloud.calls();
  for (std::size_t i = from; i < calls.size(); ++i) {
    t.sent += static_cast<double>(calls[i].body.size());
    t.received += static_cast<double>(calls[i].answer_bytes);
  }
  return t;
}

void OneEdit(benchmark::State& state) {
  FakeCloud cloud;
  cloud.add_user(kUser, "b@x.io", "bench password");
  Device editing(cloud, "machine-a");
  Device taking(cloud, "machine-b");
  (void)editing.store.storage->snippets_store().change([&](storage::SnippetData& root) {
    for (int i = 0; i < state.range(0); ++i) {
      root.snippets.push_back(
          testing_support::make_snippet("id-" + std::to_string(i), "ab" + std::to_string(i)));
      root.snippets.back().content = "The stored text of entry " + std::to_string(i) +
                                     ", long enough to look like a real one.";
    }
  });
  editing.pass();
  taking.pass();

  Traffic up, down;
  double editing_seconds = 0;
  double taking_seconds = 0;
  int edit = 0;
  for (auto _ : state) {
    const std::string stamp = core::to_rfc3339(editing.store.clock.utc_now());
    (void)editing.store.storage->snippets_store().change([&](storage::SnippetData& root) {
      root.snippets[static_cast<std::size_t>(edit) % root.snippets.size()].content =
          "edit " + std::to_string(edit);
      root.snippets[static_cast<std::size_t>(edit) % root.snippets.size()].updated_at = stamp;
    });
    ++edit;
    std::size_t mark = cloud.calls().size();
    auto start = std::chrono::steady_clock::now();
    editing.pass();
    editing_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Traffic a = traffic(cloud, mark);
    mark = cloud.calls().size();
    start = std::chrono::steady_clock::now();
    taking.pass();
    taking_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Traffic b = traffic(cloud, mark);
    up.sent += a.sent;
    up.received += a.received;
    down.sent += b.sent;
    down.received += b.received;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["editor_sent_bytes"] = up.sent / n;
  state.counters["editor_received_bytes"] = up.received / n;
  state.counters["taker_sent_bytes"] = down.sent / n;
  state.counters["taker_received_bytes"] = down.received / n;
  state.counters["editor_pass_ms"] = editing_seconds / n * 1000;
  state.counters["taker_pass_ms"] = taking_seconds / n * 1000;
}
BENCHMARK(OneEdit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
