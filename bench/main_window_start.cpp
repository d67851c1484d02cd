// From the program's start to its main window shown, with 10 and with 10,000
// snippets in the data folder: the real program on an Xvfb of its own, timed
// from its launch until the main window is viewable (the page shows it once
// its lists are drawn), as the window watch sees it every 2 ms. Min, median and max in
// seconds over the runs; the target is at most 1.5 s with 10,000 snippets, as
// with 10. Run by hand (or through scripts/bench):
//   build/bench/bench/main_window_start
// (QUILLET_BENCH_PROGRAM=<path> runs another build of the program.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quillet_run.h"
#include "storage/support/storage_fixture.h"
#include "support/bench_program.h"
#include "support/main_window_shown.h"
#include "support/x_server.h"

namespace {

constexpr int kRuns = 5;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Snippets with a title, some text and a tag, written in one save.
void add_snippets(quillet::testing_support::QuilletRun& quillet, int count) {
  const auto saved =
      quillet.storage().snippets_store().change([count](quillet::storage::SnippetData& root) {
        for (int i = 0; i < count; ++i) {
          const std::string name = "abbr" + std::to_string(i);
          quillet::storage::Snippet snippet =
              quillet::testing_support::make_snippet("id-" + name, name);
          snippet.content =
              "The text that snippet " + std::to_string(i) + " expands to, a line or so long.";
          snippet.tags = {i % 2 ? "work" : "home"};
          root.snippets.push_back(std::move(snippet));
        }
      });
  if (!saved)
    std::fprintf(stderr, "could not write the snippets: %s\n", saved.error().text().c_str());
}

void BM_MainWindowStart(benchmark::State& state) {
  const int snippets = static_cast<int>(state.range(0));
  if (!quillet::testing_support::program_exists("Xvfb")) {
    state.SkipWithError("Xvfb is not installed: nothing to measure");
    return;
  }
  std::string error;
  auto server = quillet::testing_support::XvfbServer::start(error);
  if (!server) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::unique_ptr<quillet::testing_support::WindowWatch> watch =
      quillet::testing_support::WindowWatch::open(server->display(), error);
  if (!watch) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> seconds;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      quillet::testing_support::QuilletRun quillet;
      quillet::bench::choose_program(quillet);
      add_snippets(quillet, snippets);
      const auto shown =
          quillet::bench::start_until_main_window_shown(quillet, server->display(), *watch, error);
      if (!shown) {
        state.SkipWithError(error.c_str());
        return;
      }
      seconds.push_back(std::chrono::duration<double>(*shown).count());
      (void)quillet.end(SIGTERM, std::chrono::seconds(10));
    }
  }
  const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
  std::printf("main window shown with %d snippets: min %.2f s, median %.2f s, max %.2f s\n",
              snippets, *low, median(seconds), *high);
  state.counters["median_s"] = median(seconds);
}

BENCHMARK(BM_MainWindowStart)->Arg(10)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
