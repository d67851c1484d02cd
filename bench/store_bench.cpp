// The snippet store at 1k, 10k and 100k entries.
//
// Loading and saving are measured beside a raw read and a raw write of the
// same bytes in the same run: the load reports its throughput and the raw
// read's, the save the ratio of its time to a raw write's (the raw write goes
// through the same atomic file write: temporary file, flush, rename). Also:
// taking the published snapshot (what the typing engine reads on every key),
// the caller-owned deep copy, and a look-up by id.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bookkeeping/login_state.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/random.h"
#include "storage/storage.h"
#include "bookkeeping/pending_changes.h"

namespace {

using namespace quillet;
using Seconds = std::chrono::duration<double>;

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
  std::filesystem::path file(const char* name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
  core::SystemClock clock_;
  core::SystemRandom random_;
  auth::LoginState login_;
  sync::PendingChangeRecorder pending_;
  storage::Storage storage_;
  std::string last_id_;
};

template <class Fn>
Seconds timed(Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::steady_clock::now() - start;
}

// The load of snippets.json (read and parse into records) beside a raw read
// of the same file through the same reader. Counters: MB/s of each.
void BM_LoadSnippetsFile(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)));
  const auto size = static_cast<double>(std::filesystem::file_size(store.file("snippets.json")));
  Seconds load{0};
  Seconds raw{0};
  for (auto _ : state) {
    raw += timed(
        [&] { benchmark::DoNotOptimize(core::read_file_bytes(store.file("snippets.json"))); });
    const Seconds once = timed([&] { benchmark::DoNotOptimize(store.storage().load_snippets()); });
    load += once;
    state.SetIterationTime(once.count());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["load_MB/s"] = size * runs / load.count() / 1e6;
  state.counters["raw_read_MB/s"] = size * runs / raw.count() / 1e6;
  state.counters["file_MB"] = size / 1e6;
}

// A save of the snippet store (render, atomic write, pending change) beside a
// raw atomic write of the same bytes. Counters: the mean times and save/raw.
void BM_SaveSnippetsFile(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)));
  const std::string bytes = *core::read_file(store.file("snippets.json"));
  const std::filesystem::path raw_file = store.file("raw-write.json");
  Seconds save{0};
  Seconds raw{0};
  for (auto _ : state) {
    raw += timed([&] {
      if (!core::write_file_atomic(raw_file, bytes)) state.SkipWithError("raw write failed");
    });
    const Seconds once = timed([&] {
      auto guard = store.storage().write_lock_snippets();
      if (!store.storage().save_snippets(*guard)) state.SkipWithError("save failed");
    });
    save += once;
    state.SetIterationTime(once.count());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["save_ms"] = save.count() / runs * 1e3;
  state.counters["raw_write_ms"] = raw.count() / runs * 1e3;
  state.counters["save/raw"] = save.count() / raw.count();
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

BENCHMARK(BM_LoadSnippetsFile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSnippetsFile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishedSnapshot)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DeepCopySnapshot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLastSnippet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
