// From the last typed key to the expanded text in a real X client: the program
// runs on an Xvfb of its own with the GTK test client in front; "btw" is typed
// by xdotool like a user (60 ms between keys), then the Space that fires is
// tapped through XTest, and the time runs from that tap until the client's
// text reads "by the way". Min, median and max in milliseconds over the runs. The typed road waits
// 40 ms by design; the target is a median of at most 49 ms. Run by hand (or through scripts/bench):
//   build/bench/bench/expand_x11
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/x11/support/key_tapper.h"
#include "platform/x11/support/text_client.h"
#include "quillet_run.h"
#include "support/bench_program.h"
#include "support/x_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 50;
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_ExpandOnX11(benchmark::State& state) {
  if (!quillet::testing_support::program_exists("Xvfb")) {
    state.SkipWithError("Xvfb is not installed: nothing to measure");
    return;
  }
  std::string error;
  auto server = quillet::testing_support::XvfbServer::start(error);
  std::unique_ptr<quillet::testing_support::TextClient> client;
  if (server) client = quillet::testing_support::TextClient::start(server->display(), error);
  quillet::testing_support::QuilletRun quillet;
  quillet::bench::choose_program(quillet);
  quillet.add_snippet("btw", "by the way");
  if (!client || !quillet.start(server->display(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const auto xdotool = [&server](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    quillet::testing_support::run_command(args, {.environment = server->environment()});
  };
  xdotool({"windowfocus", "--sync", std::to_string(client->window())});
  const std::unique_ptr<quillet::testing_support::KeyTapper> keys =
      quillet::testing_support::KeyTapper::open(server->display(), error);
  if (!keys) {
    state.SkipWithError(error.c_str());
    return;
  }

  std::vector<double> ms;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      xdotool({"type", "--delay", "60", "btw"});
      std::this_thread::sleep_for(kKeyGap);
      const auto start = Clock::now();
      keys->tap("space");
      if (!wait_for(*client, "by the way")) {
        error = "the expansion did not reach the client, which reads \"" + client->text() + "\"";
        state.SkipWithError(error.c_str());
        return;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      // Empty the text view for the next run, and let the repeat filter forget.
      xdotool({"key", "ctrl+a", "BackSpace"});
      if (!wait_for(*client, "")) {
        state.SkipWithError("the client's text could not be emptied");
        return;
      }
      std::this_thread::sleep_for(kKeyGap);
    }
  }
  const double low = *std::min_element(ms.begin(), ms.end());
  const double middle = median(ms);
  const double high = *std::max_element(ms.begin(), ms.end());
  state.counters["min_ms"] = low;
  state.counters["median_ms"] = middle;
  state.counters["max_ms"] = high;
  std::printf("last key to expanded text over %zu runs: min %.1f ms, median %.1f ms, max %.1f ms\n",
              ms.size(), low, middle, high);
  (void)quillet.end(SIGTERM, 10s);
}

BENCHMARK(BM_ExpandOnX11)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
