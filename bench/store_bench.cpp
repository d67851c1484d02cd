// The snippet store at 1k, 10k and 100k entries: loading and saving the file,
// taking the published snapshot (what the typing engine reads on every key),
// the caller-owned deep copy, and a look-up by id.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "auth/login_state.h"
#include "core/clock.h"
#include "core/random.h"
#include "storage/storage.h"
#include "sync/pending_changes.h"

namespace {

using namespace quillet;

class StoreOnDisk {
 public:
  explicit StoreOnDisk(int entries)
      : dir_(std::filesystem::temp_directory_path() /
             ("quillet-bench-" + std::to_string(::getpid()) + "-" + std::to_string(entries))),
        pending_(dir_, clock_, random_),
        storage_(storage::StoreServices{dir_, clock_, login_, pending_}) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto guard = storage_.write_lock_snippets();
    for (int i = 0; i < entries; ++i) {
      const std::string n = std::to_string(i);
      storage::Snippet snippet;
      snippet.id = "00000000-0000-4000-8000-" + std::string(12 - n.size(), '0') + n;
      snippet.name = "Entry " + n;
      snippet.abbreviation = "ab" + n;
      snippet.content = "The stored text of entry " + n + ", long enough to look like a real one.";
      snippet.tags = {"work", "bench"};
      snippet.created_at = "2026-03-14T09:00:00.250+00:00";
      snippet.updated_at = snippet.created_at;
      guard->list().push_back(std::move(snippet));
    }
    if (!storage_.save_snippets(*guard)) throw std::runtime_error("save failed");
    last_id_ = guard->view().snippets.back().id;
  }
  ~StoreOnDisk() { std::filesystem::remove_all(dir_); }

  storage::Storage& storage() { return storage_; }
  const std::string& last_id() const { return last_id_; }

 private:
  std::filesystem::path dir_;
  core::SystemClock clock_;
  core::SystemRandom random_;
  auth::LoginState login_;
  sync::PendingChangeRecorder pending_;
  storage::Storage storage_;
  std::string last_id_;
};

void BM_LoadSnippetsFile(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(store.storage().load_snippets());
}

void BM_SaveSnippetsFile(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto guard = store.storage().write_lock_snippets();
    benchmark::DoNotOptimize(store.storage().save_snippets(*guard));
  }
}

void BM_PublishedSnapshot(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(store.storage().read_lock_snippets());
}

void BM_DeepCopySnapshot(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(store.storage().snapshot_snippets());
}

void BM_FindLastSnippet(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(store.storage().find_snippet(store.last_id()));
}

}  // namespace

BENCHMARK(BM_LoadSnippetsFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSnippetsFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishedSnapshot)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DeepCopySnapshot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLastSnippet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
