// What the program costs at rest: the release build started in a desktop
// session (Xvfb, a session bus, xfwm4 with its compositor) with 10, 10,000
// and 100,000 generated snippets. Prints the time from the start to the main
// window on screen; then, once the start's work is done, idles 30 s and prints
// each process of the program's tree with its proportional and resident memory
// and its share of a core in those 30 s, the totals, and the tree's pages
// counted once (the proportional figure falls when other programs on the
// machine map the same library pages, WebKit's included; this one does not).
// The same again with the main window closed to the tray, and again after
// three expansions typed into a text client (their use counts saved, which
// replaces the store's copy of every record). First, in the same
// run and the same kind of session, the floor of the stack (floor/
// footprint_floor.cpp: the same five windows with pages of a line, and nothing
// of ours) is measured the same way; each figure of the program is printed
// beside it as a ratio. Run by hand (or through scripts/bench):
//   build/bench/bench/footprint
// (QUILLET_BENCH_PROGRAM=<path> runs another build of the program.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/support/text_client.h"
#include "platform/x11/support/window_watch.h"
#include "quillet_run.h"
#include "support/bench_program.h"
#include "support/child_process.h"
#include "support/desktop_session.h"
#include "support/generated_snippets.h"
#include "support/main_window_shown.h"
#include "support/process_tree.h"

namespace {

using namespace std::chrono_literals;
using quillet::testing_support::WindowWatch;

constexpr auto kSettleLimit = 60s;
constexpr auto kIdle = 30s;
constexpr const char* kMainTitle = "Varnel Quillet";
// The class of the program's windows (WM_CLASS).
constexpr const char* kClass = "Quillet";
constexpr const char* kFloorTitle = "Quillet floor";
constexpr const char* kFloorClass = "QuilletFloor";
// The abbreviation typed, the first generated snippet's, and how long the
// expanded text may take to come.
constexpr const char* kTyped = "btw";
constexpr auto kExpansionLimit = 10s;
constexpr int kExpansions = 3;

struct IdleFigures {
  double pss_mb = 0;
  double pages_once_mb = 0;
  double cpu_percent = 0;
};

// The floor's figures, once it was measured in this run.
std::optional<IdleFigures>& floor_figures() {
  static std::optional<IdleFigures> figures;
  return figures;
}

// The program's figures against the floor's.
void print_against_floor(const IdleFigures& figures) {
  const std::optional<IdleFigures>& floor = floor_figures();
  if (!floor || floor->pss_mb <= 0) return;
  std::printf("  against the floor: PSS %.1f / %.1f MB = %.2fx", figures.pss_mb, floor->pss_mb,
              figures.pss_mb / floor->pss_mb);
  if (floor->pages_once_mb > 0) {
    std::printf(", counted once %.1f / %.1f MB = %.2fx", figures.pages_once_mb,
                floor->pages_once_mb, figures.pages_once_mb / floor->pages_once_mb);
  }
  std::printf("\n");
}

// Waits until the start's work is done, then idles for the measured time;
// prints the tree's figures.
IdleFigures idle_and_measure(int pid, const char* state) {
  if (!quillet::bench::wait_until_quiet(pid, kSettleLimit)) {
    std::printf("  (the program did not come to rest within %lld s)\n",
                static_cast<long long>(kSettleLimit.count()));
  }
  const auto before = quillet::bench::process_tree(pid);
  std::this_thread::sleep_for(kIdle);
  const auto after = quillet::bench::process_tree(pid);
  const double seconds = std::chrono::duration<double>(kIdle).count();
  const IdleFigures figures{quillet::bench::total_pss_kib(after) / 1024.0,
                            quillet::bench::tree_resident_kib(after).value_or(0) / 1024.0,
                            quillet::bench::cpu_percent(before, after, seconds)};
  std::printf("  %s, idle %.0f s: processor %.2f %% of one core\n%s", state, seconds,
              figures.cpu_percent, quillet::bench::cost_table(before, after, seconds).c_str());
  return figures;
}

// Types the snippet's abbreviation and a Space into a text client, three
// times, each expansion waited for; then, its use counts saved, the tree's
// figures. None when an expansion does not come.
std::optional<IdleFigures> expand_and_measure(
    const quillet::testing_support::DesktopSession& session,
    const quillet::storage::Snippet& snippet, int pid) {
  std::string error;
  const std::unique_ptr<quillet::testing_support::TextClient> client =
      quillet::testing_support::TextClient::start(session.display(), error);
  if (!client || !session.activate(client->window())) return std::nullopt;
  std::string expected;
  for (int i = 0; i < kExpansions; ++i) {
    quillet::testing_support::run_command(
        {"xdotool", "type", "--delay", "60", std::string(kTyped) + " "},
        {.environment = session.environment()});
    expected += snippet.content;
    if (client->wait_for_text(expected, kExpansionLimit) != expected) return std::nullopt;
  }
  return idle_and_measure(pid, "after three expansions");
}

void BM_FootprintFloor(benchmark::State& state) {
  std::string error;
  const std::unique_ptr<quillet::testing_support::DesktopSession> session =
      quillet::testing_support::DesktopSession::start(error, {.compositor = true});
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::unique_ptr<WindowWatch> watch = WindowWatch::open(session->display(), error);
  if (!watch) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<quillet::testing_support::ChildProcess> floor =
        quillet::testing_support::ChildProcess::start(
            {QUILLET_FOOTPRINT_FLOOR}, {.environment = session->environment(), .quiet = true});
    if (!floor) {
      state.SkipWithError("the floor program did not start");
      return;
    }
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - started < kSettleLimit) {
      const unsigned long window = watch->find(kFloorTitle, kFloorClass);
      shown = window && watch->viewable(window);
      if (!shown) std::this_thread::sleep_for(2ms);
    }
    if (!shown) {
      state.SkipWithError("the floor program's window did not show");
      return;
    }
    std::printf(
        "the floor (the five windows, pages of a line): start to window shown %.0f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
    const IdleFigures figures = idle_and_measure(floor->pid(), "window shown");
    floor_figures() = figures;
    state.counters["pss_mb"] = figures.pss_mb;
    state.counters["once_mb"] = figures.pages_once_mb;
    floor->stop();
  }
}

void BM_Footprint(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::string error;
  // As a user's desktop: xfwm4 with its shortcuts, and its compositor, under
  // which the small windows are see-through.
  const std::unique_ptr<quillet::testing_support::DesktopSession> session =
      quillet::testing_support::DesktopSession::start(error, {.compositor = true});
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  quillet::testing_support::QuilletRun quillet;
  quillet::bench::choose_program(quillet);
  const std::vector<quillet::storage::Snippet> snippets =
      quillet::bench::generated_snippets(count, {kTyped});
  if (!quillet.storage()
           .snippets_store()
           .change([&](quillet::storage::SnippetData& root) { root.snippets = snippets; })
           .ok()) {
    state.SkipWithError("the generated snippets could not be saved");
    return;
  }
  const std::unique_ptr<WindowWatch> watch = WindowWatch::open(session->display(), error);
  if (!watch) {
    state.SkipWithError(error.c_str());
    return;
  }

  for (auto _ : state) {
    const auto shown =
        quillet::bench::start_until_main_window_shown(quillet, session->display(), *watch, error);
    if (!shown) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double start_ms = std::chrono::duration<double, std::milli>(*shown).count();
    std::printf("footprint with %zu snippets: start to main window shown %.0f ms\n", count,
                start_ms);
    const IdleFigures open = idle_and_measure(quillet.pid(), "main window shown");
    print_against_floor(open);

    watch->request_close(watch->find(kMainTitle, kClass));
    const IdleFigures closed = idle_and_measure(quillet.pid(), "main window closed to the tray");
    if (const unsigned long window = watch->find(kMainTitle, kClass);
        window && watch->viewable(window)) {
      std::printf("  (the main window did not close)\n");
    }

    const std::optional<IdleFigures> expanded =
        expand_and_measure(*session, snippets.front(), quillet.pid());
    if (!expanded) {
      state.SkipWithError("the expansions did not reach the text client");
      return;
    }
    state.counters["start_ms"] = start_ms;
    state.counters["pss_mb_shown"] = open.pss_mb;
    state.counters["once_mb_shown"] = open.pages_once_mb;
    state.counters["cpu_pct_shown"] = open.cpu_percent;
    state.counters["pss_mb_closed"] = closed.pss_mb;
    state.counters["once_mb_closed"] = closed.pages_once_mb;
    state.counters["cpu_pct_closed"] = closed.cpu_percent;
    state.counters["pss_mb_expanded"] = expanded->pss_mb;
    state.counters["once_mb_expanded"] = expanded->pages_once_mb;
  }
  (void)quillet.end(SIGTERM, 10s);
}

BENCHMARK(BM_FootprintFloor)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Footprint)
    ->Arg(10)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
