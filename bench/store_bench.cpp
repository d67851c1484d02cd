// The snippet store at 1k, 10k and 100k entries.
//
// Loading and saving are measured beside a raw read and a raw write of the
// same bytes in the same run: the load reports its throughput and the raw
// read's, the save the ratio of its time to a raw write's (the raw write goes
// through the same atomic file write: temporary file, flush, rename). One edit
// (a snippet's content changed as the editor saves it: the change, the save
// and the publication with the indexes the typing engine registers) is
// measured the same way, as is a burst of ten use-count raises, which the
// store saves once. Also: taking the published snapshot (what the typing
// engine reads on every key), the caller-owned deep copy, and a look-up by id.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bookkeeping/login_state.h"
#include "bookkeeping/pending_changes.h"
#include "core/clock.h"
#include "core/executor.h"
#include "core/files.h"
#include "core/random.h"
#include "keyboard/hook/exact_match.h"
#include "keyboard/hook/shortcut_indexes.h"
#include "keyboard/suggestions/suggestion_sources.h"
#include "storage/storage.h"

namespace {

using namespace quillet;
using Seconds = std::chrono::duration<double>;

// The system's clock, but a wait returns at once: the use-count saves run
// without their second.
class NoWaitClock final : public core::Clock {
 public:
  core::UtcTime utc_now() override { return system_.utc_now(); }
  core::MonotonicTime monotonic_now() override { return system_.monotonic_now(); }
  void sleep(std::chrono::nanoseconds) override {}

 private:
  core::SystemClock system_;
};

class StoreOnDisk {
 public:
  // With `engine_indexes`, the stores prepare the indexes the typing engine
  // registers, as in the program.
  explicit StoreOnDisk(int entries, bool engine_indexes = false)
      : dir_(std::filesystem::temp_directory_path() /
             ("quillet-bench-" + std::to_string(::getpid()) + "-" + std::to_string(entries))),
        pending_(dir_, clock_, random_),
        storage_(storage::StoreServices{dir_, clock_, login_, pending_, &background_}) {
    if (engine_indexes) {
      keyboard::prepare_exact_match(storage_);
      keyboard::prepare_shortcut_indexes(storage_);
      keyboard::prepare_search_keys(storage_);
    }
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    {
      auto guard = storage_.write_lock_snippets();
      for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        storage::Snippet snippet;
        snippet.id = "00000000-0000-4000-8000-" + std::string(12 - n.size(), '0') + n;
        snippet.name = "Entry " + n;
        snippet.abbreviation = "ab" + n;
        snippet.content =
            "The stored text of entry " + n + ", long enough to look like a real one.";
        snippet.tags = {"work", "bench"};
        snippet.created_at = "2026-03-14T09:00:00.250+00:00";
        snippet.updated_at = snippet.created_at;
        guard->list().push_back(std::move(snippet));
      }
      if (!storage_.save_snippets(*guard)) throw std::runtime_error("save failed");
      last_id_ = guard->view().snippets.back().id;
    }
    background_.run_all();
  }
  ~StoreOnDisk() { std::filesystem::remove_all(dir_); }

  storage::Storage& storage() { return storage_; }
  // Runs the stores' background work (use-count saves, without their wait, and
  // the freeing of replaced snapshots); how many pieces ran.
  std::size_t run_background() { return background_.run_all(); }
  std::size_t background_pending() const { return background_.pending(); }
  const std::string& last_id() const { return last_id_; }
  std::filesystem::path file(const char* name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
  NoWaitClock clock_;
  // Queued: a benchmark runs it when it chooses.
  core::SerialExecutor background_;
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

// A raw atomic write of `bytes` to `file`, timed.
Seconds raw_write(benchmark::State& state, const std::filesystem::path& file,
                  const std::string& bytes) {
  return timed([&] {
    if (!core::write_file_atomic(file, bytes)) state.SkipWithError("raw write failed");
  });
}

// The mean times of `what` and of the raw writes beside it, and their ratio.
void report_against_raw(benchmark::State& state, const std::string& what, Seconds measured,
                        Seconds raw) {
  const double runs = static_cast<double>(state.iterations());
  state.counters[what + "_ms"] = measured.count() / runs * 1e3;
  state.counters["raw_write_ms"] = raw.count() / runs * 1e3;
  state.counters[what + "/raw"] = measured.count() / raw.count();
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
    raw += raw_write(state, raw_file, bytes);
    const Seconds once = timed([&] {
      auto guard = store.storage().write_lock_snippets();
      if (!store.storage().save_snippets(*guard)) state.SkipWithError("save failed");
    });
    save += once;
    state.SetIterationTime(once.count());
  }
  report_against_raw(state, "save", save, raw);
}

// One snippet's content changed and saved as the editor's update does, beside
// a raw atomic write of the file's bytes. Counters: the mean times, edit/raw.
void BM_EditOneSnippet(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)), /*engine_indexes=*/true);
  const std::filesystem::path raw_file = store.file("raw-write.json");
  Seconds edit{0};
  Seconds raw{0};
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string bytes = *core::read_file(store.file("snippets.json"));
    raw += raw_write(state, raw_file, bytes);
    const std::string content = "Edited text number " + std::to_string(++n) + ".";
    const Seconds once = timed([&] {
      const core::Status changed =
          store.storage().snippets_store().change([&](storage::SnippetData& root) {
            storage::Snippet& snippet = root.snippets[root.snippets.size() / 2];
            snippet.content = content;
            snippet.updated_at = "2026-03-15T10:00:00.500+00:00";
          });
      if (!changed) state.SkipWithError("edit failed");
    });
    edit += once;
    state.SetIterationTime(once.count());
    store.run_background();
  }
  report_against_raw(state, "edit", edit, raw);
}

// Ten use-count raises, as ten expansions make them, and the one save that
// the store makes of them (a second later in the program; at once here).
// Counters: the saves per burst, the time of the ten raises themselves.
void BM_UseCountBurst(benchmark::State& state) {
  StoreOnDisk store(static_cast<int>(state.range(0)), /*engine_indexes=*/true);
  const std::string id = store.last_id();
  Seconds raises{0};
  std::size_t saves = 0;
  for (auto _ : state) {
    raises += timed([&] {
      for (int i = 0; i < 10; ++i) (void)store.storage().snippets_store().bump_use_count(id);
    });
    saves += store.background_pending();
    const Seconds once = timed([&] { store.run_background(); });
    state.SetIterationTime(once.count());
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["saves_per_burst"] = static_cast<double>(saves) / runs;
  state.counters["raises_us"] = raises.count() / runs * 1e6;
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
BENCHMARK(BM_EditOneSnippet)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UseCountBurst)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishedSnapshot)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_DeepCopySnapshot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLastSnippet)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
