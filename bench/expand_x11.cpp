// The real program expanding in a real X client, under xfwm4 and under mutter
// (whose clipboard manager fetches every new clipboard at once): the program
// runs in a desktop session of its own (tests/support/desktop_session.h: Xvfb,
// a session bus, the manager holding its shortcuts) with the GTK test client in
// front, typed into by xdotool like a user.
//
// Latency: "btw" is typed (60 ms between keys), then the Space that fires is
// tapped through XTest, and the time runs from that tap until the client's
// text reads "by the way". Min, median and max in milliseconds over the runs,
// with 10, 10,000 and 100,000 snippets in the store (under mutter with 10), and
// the median of each step as the X server saw it
// (support/expansion_timeline.h). The typed road waits 40 ms by design; the
// target is a median of at most 46 ms.
//
// Order: "hello btw xyz" typed fast (12, 30 and 80 ms between keys, in turn):
// how many of the runs came out "hello by the wayxyz", the keys typed after
// the abbreviation held until the expanded text was in.
//
// Run by hand (or through scripts/bench):
//   build/bench/bench/expand_x11
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/support/key_tapper.h"
#include "platform/x11/support/text_client.h"
#include "quillet_run.h"
#include "support/bench_program.h"
#include "support/desktop_session.h"
#include "support/expansion_timeline.h"
#include "support/generated_snippets.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillet::testing_support::WindowManager;

constexpr int kRuns = 50;
constexpr int kOrderRuns = 30;
constexpr int kOrderGaps[] = {12, 30, 80};
constexpr auto kKeyGap = 60ms;
constexpr auto kTextLimit = 5s;

// Waits until the client's text reads `expected`; false when it does not in time.
bool wait_for(const quillet::testing_support::TextClient& client, const std::string& expected) {
  const auto deadline = Clock::now() + kTextLimit;
  while (Clock::now() < deadline) {
    if (client.text() == expected) return true;
    std::this_thread::sleep_for(200us);
  }
  return false;
}

// Waits until the client's text has `length` bytes (whatever their order).
bool wait_for_length(const quillet::testing_support::TextClient& client, std::size_t length) {
  const auto deadline = Clock::now() + kTextLimit;
  while (Clock::now() < deadline) {
    if (client.text().size() >= length) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The program with a "btw" snippet among `snippet_count` in a session under the
// manager, the client in front; `error` says why when it does not come up.
struct ExpansionDesktop {
  ExpansionDesktop(WindowManager manager, std::size_t snippet_count, std::string& error) {
    using quillet::testing_support::DesktopSession;
    const quillet::testing_support::DesktopOptions options{.manager = manager};
    if (const std::string missing = DesktopSession::missing_programs(options); !missing.empty()) {
      error = "not installed: " + missing + ": nothing to measure";
      return;
    }
    session = DesktopSession::start(error, options);
    if (session) client = quillet::testing_support::TextClient::start(session->display(), error);
    quillet::bench::choose_program(quillet);
    std::vector<quillet::storage::Snippet> snippets =
        quillet::bench::generated_snippets(snippet_count - 1);
    // The snippet typed is the only one of its abbreviation.
    for (quillet::storage::Snippet& snippet : snippets) {
      if (snippet.abbreviation == "btw") snippet.abbreviation = "btwx";
    }
    if (!quillet.storage()
             .snippets_store()
             .change([&](quillet::storage::SnippetData& root) { root.snippets = snippets; })
             .ok()) {
      error = "the generated snippets could not be saved";
      client.reset();
      return;
    }
    quillet.add_snippet("btw", "by the way");
    if (!client || !quillet.start(session->display(), error)) {
      client.reset();
      return;
    }
    // The main window took the focus when it showed.
    if (!session->activate(client->window())) {
      error = "the client did not get the focus";
      client.reset();
      return;
    }
    timeline = quillet::bench::ExpansionTimeline::open(session->display(), error);
    if (timeline) keys = quillet::testing_support::KeyTapper::open(session->display(), error);
  }
  ~ExpansionDesktop() {
    if (keys) (void)quillet.end(SIGTERM, 10s);
  }

  bool ready() const { return keys != nullptr; }

  void xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    quillet::testing_support::run_command(args, {.environment = session->environment()});
  }

  // Empties the text view for the next run, and lets the repeat filter forget.
  bool clear() const {
    xdotool({"key", "ctrl+a", "BackSpace"});
    const bool emptied = wait_for(*client, "");
    std::this_thread::sleep_for(kKeyGap);
    return emptied;
  }

  std::unique_ptr<quillet::testing_support::DesktopSession> session;
  std::unique_ptr<quillet::testing_support::TextClient> client;
  quillet::testing_support::QuilletRun quillet;
  std::unique_ptr<quillet::bench::ExpansionTimeline> timeline;
  std::unique_ptr<quillet::testing_support::KeyTapper> keys;
};

void BM_ExpandOnX11(benchmark::State& state, WindowManager manager) {
  std::string error;
  const ExpansionDesktop desktop(manager, static_cast<std::size_t>(state.range(0)), error);
  if (!desktop.ready()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> ms;
  std::vector<quillet::bench::ExpansionTimeline::Steps> steps;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      desktop.xdotool({"type", "--delay", "60", "btw"});
      std::this_thread::sleep_for(kKeyGap);
      desktop.timeline->clear();
      const auto start = Clock::now();
      const std::optional<std::uint32_t> space = desktop.keys->tap_timed("space");
      if (!space || !wait_for(*desktop.client, "by the way")) {
        error = "the expansion did not reach the client, which reads \"" + desktop.client->text() +
                "\"";
        state.SkipWithError(error.c_str());
        return;
      }
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      ms.push_back(took);
      if (auto seen = desktop.timeline->steps(*space, *space + static_cast<std::uint32_t>(took))) {
        steps.push_back(*seen);
      }
      if (!desktop.clear()) {
        state.SkipWithError("the client's text could not be emptied");
        return;
      }
    }
  }
  const double low = *std::min_element(ms.begin(), ms.end());
  const double middle = median(ms);
  const double high = *std::max_element(ms.begin(), ms.end());
  state.counters["min_ms"] = low;
  state.counters["median_ms"] = middle;
  state.counters["max_ms"] = high;
  std::printf(
      "%s, %lld snippets: last key to expanded text over %zu runs: min %.1f ms, median %.1f ms, "
      "max %.1f ms\n",
      std::string(quillet::testing_support::manager_name(manager)).c_str(),
      static_cast<long long>(state.range(0)), ms.size(), low, middle, high);
  const auto step = [&](const char* what, double quillet::bench::ExpansionTimeline::Steps::*part) {
    std::vector<double> values;
    for (const auto& s : steps) values.push_back(s.*part);
    if (!values.empty()) std::printf("  %-58s median %5.1f ms\n", what, median(values));
  };
  std::printf("  the steps as the X server saw them (%zu runs, ms granularity):\n", steps.size());
  step("Space -> first Backspace (hook, worker start, 20 ms wait)",
       &quillet::bench::ExpansionTimeline::Steps::first_backspace);
  step("the Backspaces", &quillet::bench::ExpansionTimeline::Steps::backspaces);
  step("-> CLIPBOARD taken (10 ms wait, clipboard write)",
       &quillet::bench::ExpansionTimeline::Steps::clipboard);
  step("-> paste key (10 ms wait)", &quillet::bench::ExpansionTimeline::Steps::paste_key);
  step("-> text read (client fetches, pastes, writes its file)",
       &quillet::bench::ExpansionTimeline::Steps::text);
}

void BM_TypingOrderOnX11(benchmark::State& state, WindowManager manager) {
  std::string error;
  const ExpansionDesktop desktop(manager, 1, error);
  if (!desktop.ready()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string expected = "hello by the wayxyz";
  int in_order = 0;
  for (auto _ : state) {
    for (int run = 0; run < kOrderRuns; ++run) {
      const int gap = kOrderGaps[run % std::size(kOrderGaps)];
      desktop.xdotool({"type", "--delay", std::to_string(gap), "hello btw xyz"});
      // All of it in, in whatever order: then it stays as it is.
      (void)wait_for_length(*desktop.client, expected.size());
      if (desktop.client->text() == expected) ++in_order;
      if (!desktop.clear()) {
        state.SkipWithError("the client's text could not be emptied");
        return;
      }
    }
  }
  state.counters["in_order"] = in_order;
  std::printf("%s: keys typed after the abbreviation kept their order in %d of %d runs\n",
              std::string(quillet::testing_support::manager_name(manager)).c_str(), in_order,
              kOrderRuns);
}

BENCHMARK_CAPTURE(BM_ExpandOnX11, xfwm4, WindowManager::xfwm4)
    ->Arg(10)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgName("snippets")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExpandOnX11, mutter, WindowManager::mutter)
    ->Arg(10)
    ->ArgName("snippets")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypingOrderOnX11, xfwm4, WindowManager::xfwm4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypingOrderOnX11, mutter, WindowManager::mutter)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
