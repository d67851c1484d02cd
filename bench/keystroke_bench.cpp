// The hook handler's time per key: a plain letter, a Space that fires and a
// Space that does not, with 1k, 10k and 100k entries of every kind, with
// expand-on-type off and on; beside it the plain reference of the matching
// rules on the same data. Each run reports its median and p99 in microseconds,
// and the program ends with the handler's advantage over the reference. Also
// the Space that fires right after a change was published (a use count
// raised, as after every expansion), with 10, 10k and 100k entries: the first
// key after a change costs what any other does.
//
// The engine runs on the simulated desktop with workers that do nothing, so the
// time measured is the handler's own: settings and snapshot reads, the buffer,
// the exact match and the firing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bookkeeping/login_state.h"
#include "bookkeeping/pending_changes.h"
#include "core/clock.h"
#include "core/executor.h"
#include "core/random.h"
#include "keyboard/hook/typing_engine.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"
#include "storage/storage.h"
#include "storage/vault_state.h"
#include "support/match_lists.h"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

// The longer twin built in Desk begins with these letters, and the filler entries begin with gn,
// up, pw, tp, sn or vt, so no filler can match what is typed here.
constexpr std::string_view kFiring = "zqxfire";

// Takes the engine's background work and discards it, so none of it runs beside a timed key press.
class DroppingExecutor final : public core::Executor {
 public:
  void spawn(std::function<void()>) override {}
};

// Stands in for the power snippet runner the engine has to be given; a run asked of it ends at
// once.
class IdleRunner final : public expansion::PowerRunner {
 public:
  void run_power_elements(std::vector<storage::PowerElement>, std::string, std::size_t) override {}
  void run_power_shortcut(std::vector<storage::PowerElement>, std::string) override {}
};

std::string abbreviation(std::string_view kind, int i) {
  return std::string(kind) + std::to_string(i);
}

// Serves every record type that has these four fields. Kind and index make both the id and the
// abbreviation unique: "sn" and 7 give "id-sn7" and "sn7".
template <class Record>
void fill(Record& r, std::string_view kind, int i) {
  r.id = "id-" + abbreviation(kind, i);
  r.abbreviation = abbreviation(kind, i);
  r.created_at = "2026-03-14T09:00:00.250+00:00";
  r.updated_at = r.created_at;
}

// Stores with `entries` entries of every kind, the firing snippet last, its
// longer twin (which holds it while typing) before it, and an open vault.
class Desk {
 public:
  // The process id and the entry count in the directory name keep desks of different sizes, and
  // programs running at the same time, out of each other's files.
  explicit Desk(int entries)
      : dir_(std::filesystem::temp_directory_path() /
             ("quillet-keystroke-" + std::to_string(::getpid()) + "-" + std::to_string(entries))),
        pending_(dir_, clock_, random_),
        storage_(storage::StoreServices{dir_, clock_, login_, pending_}),
        vault_(storage::VaultServices{dir_, clock_, random_, vault_executor_, [] { return true; },
                                      [] {}}),
        desktop_(clock_) {
    // An earlier process with the same id may have left its files here.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Each pass adds one record to each of the six lists, so a desk of 100,000 entries holds
    // 600,000 records and the two firing ones.
    for (int i = 0; i < entries; ++i) {
      lists_.genius.emplace_back();
      fill(lists_.genius.back(), "gn", i);
      lists_.unprotected.emplace_back();
      fill(lists_.unprotected.back(), "up", i);
      lists_.power.emplace_back();
      fill(lists_.power.back(), "pw", i);
      lists_.templates.emplace_back();
      fill(lists_.templates.back(), "tp", i);
      lists_.templates.back().clipboard_data.plain_text = "Template " + std::to_string(i);
      lists_.snippets.emplace_back();
      fill(lists_.snippets.back(), "sn", i);
      lists_.snippets.back().content = "The stored text of entry " + std::to_string(i);
      lists_.vault.emplace_back();
      fill(lists_.vault.back(), "vt", i);
    }
    // The list's size after the append numbers the ids: with 10 entries they are "id-x11" and
    // "id-x12". The abbreviation that fill() gave is then replaced by the real one.
    for (std::string_view a : {std::string("zqxfire2"), std::string(kFiring)}) {
      lists_.snippets.emplace_back();
      fill(lists_.snippets.back(), "x", static_cast<int>(lists_.snippets.size()));
      lists_.snippets.back().abbreviation = std::string(a);
    }
    // These two flags tell the reference what the settings and the open vault below tell the
    // engine. Both sides must see the same entries as active, or their times could not be
    // compared.
    lists_.vault_unlocked = true;
    lists_.power_snippets_on = true;
    put(storage_.snippets_store(), [&](storage::SnippetData& r) {
      r.snippets = lists_.snippets;
      r.settings.power_user_enabled = true;
      r.settings.power_snippets_enabled = true;
    });
    put(storage_.genius_snippets_store(), [&](auto& r) { r.snippets = lists_.genius; });
    put(storage_.unprotected_passwords_store(), [&](auto& r) { r.passwords = lists_.unprotected; });
    put(storage_.power_snippets_store(), [&](auto& r) { r.snippets = lists_.power; });
    put(storage_.templates_store(), [&](auto& r) { r.templates = lists_.templates; });
    const std::array<std::uint8_t, 32> key{};
    vault_.open_vault(crypto::SecretKey(key), std::vector<std::uint8_t>(32, 1), lists_.vault);
    // Made only now, with the stores filled and the vault open, so that the engine starts on the
    // complete data.
    engine_ = std::make_unique<keyboard::TypingEngine>(
        std::make_shared<shell::sim::RecordingApp>(),
        keyboard::EngineParts{desktop_, storage_, vault_, executor_, clock_, values_, workers_,
                              runner_});
    engine_->refresh_swallow_set();
  }
  ~Desk() { std::filesystem::remove_all(dir_); }

  // Goes through the store, where the engine reads its settings. A desk is shared between runs, so
  // a run must set this itself and not count on what the last one left.
  void set_expand_on_type(bool on) {
    put(storage_.snippets_store(),
        [&](storage::SnippetData& r) { r.settings.expand_on_type = on; });
  }

  // One key press through the hook callback; the clock then moves on so that
  // the next press is never taken for a repeat.
  std::optional<platform::HookEvent> press(platform::VirtualKey key, std::string text) {
    platform::HookEvent event;
    event.key = key;
    event.text = std::move(text);
    auto answer = engine_->on_hook_event(event);
    clock_.advance(std::chrono::milliseconds(60));
    return answer;
  }

  // The key code is the upper-case character and the text is the character as given: 'z' presses
  // key 'Z' with the text "z". That holds for the lower-case letters and spaces typed here;
  // punctuation would need codes of its own.
  void type(std::string_view text) {
    for (char c : text) {
      press(c == ' ' ? platform::vk::space : platform::VirtualKey(std::toupper(c)),
            std::string(1, c));
    }
  }

  // A change of the snippet store that leaves the abbreviations as they were.
  void raise_use_count() {
    // The first record is raised, "sn0" on a desk with entries, not the one that fires. Only the
    // store changes; the copy in lists_ keeps its old count.
    if (!storage_.snippets_store().bump_use_count(lists_.snippets.front().id)) {
      throw std::runtime_error("use count raise failed");
    }
  }

  keyboard::TypingEngine& engine() { return *engine_; }
  const testing_support::MatchLists& lists() const { return lists_; }

 private:
  // Throws when a change fails, so that no run measures a desk that is only partly filled.
  template <class Store, class Change>
  static void put(Store& store, Change change) {
    if (!store.change(change)) throw std::runtime_error("store change failed");
  }

  // The order of these members matters. They are built from the top down, and several are handed
  // ones declared above them; engine_ comes last so that it is destroyed before everything it was
  // given.
  std::filesystem::path dir_;
  core::VirtualClock clock_{core::UtcTime{std::chrono::seconds{1'780'000'000}}};
  core::SystemRandom random_;
  auth::LoginState login_;
  sync::PendingChangeRecorder pending_;
  storage::Storage storage_;
  core::SerialExecutor vault_executor_;
  storage::VaultState vault_;
  platform::sim::SimDesktop desktop_;
  DroppingExecutor executor_;
  keyboard::SharedValues values_;
  keyboard::IdleWorkers workers_;
  IdleRunner runner_;
  testing_support::MatchLists lists_;
  std::unique_ptr<keyboard::TypingEngine> engine_;
};

// Builds a desk on first use and keeps it until the program exits, since filling the large ones
// takes long and the library may call a benchmark several times to settle its iteration count.
// Buffer, settings and use counts therefore carry over from run to run.
Desk& desk(int entries) {
  static std::map<int, std::unique_ptr<Desk>> desks;
  auto& slot = desks[entries];
  if (!slot) slot = std::make_unique<Desk>(entries);
  return *slot;
}

// Medians by run name, for the closing ratios.
std::map<std::string, double>& medians() {
  static std::map<std::string, double> values;
  return values;
}

// The run's key in `medians()`: what was measured, the entries, expand-on-type.
std::string run_key(std::string_view what, const benchmark::State& state) {
  // For example "SpaceFires/100000/1". print_ratios() builds the same text by hand, so the two
  // must change together.
  return std::string(what) + "/" + std::to_string(state.range(0)) + "/" +
         std::to_string(state.range(1));
}

// Sorts the caller's samples in place and picks by index, without averaging. Of 20 samples the
// median is samples[10] and the p99 samples[19], the slowest; of 1000 they are samples[500] and
// samples[990].
void report(benchmark::State& state, std::vector<double>& samples, const std::string& key) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  const double median = samples[samples.size() / 2];
  const double p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  // A later call with the same key replaces the value, so the last run of a benchmark counts.
  medians()[key] = median;
}

enum class Key { letter, space_fires, space_misses };

// These names are also parts of the keys in medians(), where the reference's carry "Reference" in
// front.
const char* key_name(Key key) {
  switch (key) {
    case Key::letter:
      return "Letter";
    case Key::space_fires:
      return "SpaceFires";
    case Key::space_misses:
      return "SpaceMisses";
  }
  return "";
}

// Types what leads up to the key outside the measured span, then times the one press that matters.
void run_handler(benchmark::State& state, Key key) {
  Desk& d = desk(static_cast<int>(state.range(0)));
  d.set_expand_on_type(state.range(1) != 0);
  // Text left by the previous run on this desk would otherwise stand before the first key.
  d.engine().buffer().clear_typed_buffer();
  std::vector<double> samples;
  for (auto _ : state) {
    if (key == Key::space_fires) d.type(kFiring);
    if (key == Key::space_misses) d.type("hello world");
    const auto start = Clock::now();
    auto answer = key == Key::letter ? d.press(platform::vk::letter('A'), "a")
                                     : d.press(platform::vk::space, " ");
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    benchmark::DoNotOptimize(answer);
    // The library takes seconds, the samples are microseconds.
    state.SetIterationTime(micros / 1e6);
    samples.push_back(micros);
    // Each miss then starts from an empty buffer, not behind the "hello world " of the iterations
    // before.
    if (key == Key::space_misses) d.engine().buffer().clear_typed_buffer();
  }
  report(state, samples, run_key(key_name(key), state));
}

// Asks the reference about a finished text, without engine or buffer, so there is nothing to type
// or clear between iterations.
void run_reference(benchmark::State& state, Key key) {
  Desk& d = desk(static_cast<int>(state.range(0)));
  // Only a letter depends on expand-on-type; a Space asks for a match under either setting.
  const bool while_typing = key == Key::letter && state.range(1) != 0;
  const std::string typed = key == Key::letter        ? std::string(100, 'a')
                            : key == Key::space_fires ? std::string(kFiring) + " "
                                                      : std::string("hello world ");
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto match = testing_support::reference_exact_match(d.lists(), typed, while_typing);
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    benchmark::DoNotOptimize(match);
    state.SetIterationTime(micros / 1e6);
    samples.push_back(micros);
  }
  report(state, samples, run_key(std::string("Reference") + key_name(key), state));
}

void BM_Letter(benchmark::State& s) {
  run_handler(s, Key::letter);
}
void BM_SpaceFires(benchmark::State& s) {
  run_handler(s, Key::space_fires);
}
void BM_SpaceMisses(benchmark::State& s) {
  run_handler(s, Key::space_misses);
}
// Expand-on-type stays off here. The second argument is still needed at registration, because
// run_key() reads it.
void BM_SpaceAfterChange(benchmark::State& state) {
  Desk& d = desk(static_cast<int>(state.range(0)));
  d.set_expand_on_type(false);
  d.engine().buffer().clear_typed_buffer();
  std::vector<double> samples;
  for (auto _ : state) {
    d.raise_use_count();
    d.type(kFiring);
    const auto start = Clock::now();
    auto answer = d.press(platform::vk::space, " ");
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    benchmark::DoNotOptimize(answer);
    state.SetIterationTime(micros / 1e6);
    samples.push_back(micros);
  }
  report(state, samples, run_key("SpaceAfterChange", state));
}
void BM_ReferenceLetter(benchmark::State& s) {
  run_reference(s, Key::letter);
}
void BM_ReferenceSpaceFires(benchmark::State& s) {
  run_reference(s, Key::space_fires);
}
void BM_ReferenceSpaceMisses(benchmark::State& s) {
  run_reference(s, Key::space_misses);
}

// Gives six runs to a benchmark, three sizes with expand-on-type off and on. Manual time makes the
// library use the reported press alone and leave out the typing before it.
void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 100000}) {
    for (int expand : {0, 1}) b->Args({n, expand});
  }
  b->ArgNames({"entries", "expandOnType"})->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Letter)->Apply(sizes);
BENCHMARK(BM_SpaceFires)->Apply(sizes);
BENCHMARK(BM_SpaceMisses)->Apply(sizes);
// The count is fixed because the library would otherwise choose it from the few microseconds
// reported, and every iteration also pays for an untimed store change.
BENCHMARK(BM_SpaceAfterChange)
    ->Args({10, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->ArgNames({"entries", "expandOnType"})
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceLetter)->Apply(sizes)->Iterations(20);
BENCHMARK(BM_ReferenceSpaceFires)->Apply(sizes)->Iterations(20);
BENCHMARK(BM_ReferenceSpaceMisses)->Apply(sizes)->Iterations(20);

void print_ratios() {
  std::printf("\nReference median / handler median at 100k entries:\n");
  for (Key key : {Key::letter, Key::space_fires, Key::space_misses}) {
    for (int expand : {0, 1}) {
      const std::string args = "/100000/" + std::to_string(expand);
      const auto handler = medians().find(key_name(key) + args);
      const auto reference = medians().find(std::string("Reference") + key_name(key) + args);
      // A command-line filter may have left out either side; such a pair is skipped.
      if (handler == medians().end() || reference == medians().end()) continue;
      std::printf("  %-12s expandOnType=%d: %.0fx (handler %.2f us, reference %.0f us)\n",
                  key_name(key), expand, reference->second / handler->second, handler->second,
                  reference->second);
    }
  }
}

}  // namespace

// Written out, not left to the library's own main, because the ratios can be printed only after
// the runs have filled medians().
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratios();
  return 0;
}
