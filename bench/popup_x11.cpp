// From a typed key to the suggestion popup showing the matches for it, with
// the release build and 10,000 snippets in a desktop session (Xvfb, a session
// bus, xfwm4 with its compositor), the GTK test client in front and the main
// window closed to the tray. Ten words are typed key by key, each followed by
// an Escape that hides the popup. A first pass records the popup's settled
// picture after each key; the measured pass types the same keys again, and a
// key's time runs from its press (X server time) to the drawing into the popup
// window (X server time, from XDamage) after which the popup's picture is the
// recorded one. Min, median and max over the keys, at `triggerDelay` 0 and 100.
// Run by hand (or through scripts/bench):
//   build/bench/bench/popup_x11
// (QUILLET_BENCH_PROGRAM=<path> runs another build of the program.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/x11/support/key_tapper.h"
#include "platform/x11/support/text_client.h"
#include "platform/x11/support/window_watch.h"
#include "quillet_run.h"
#include "support/bench_program.h"
#include "support/desktop_session.h"
#include "support/generated_snippets.h"
#include "support/process_tree.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quillet::testing_support::KeyTapper;
using quillet::testing_support::WindowWatch;

constexpr std::size_t kSnippets = 10000;
// Every prefix of these words is the start of a snippet's abbreviation that
// comes before the generated ones, so each key changes the popup's list.
const std::vector<std::string> kWords{"quartz", "bright", "wander", "plenty", "frozen",
                                      "gadget", "hollow", "jumble", "kitten", "mellow"};
// More than the handler's repeat filter (49 ms) between two keys.
constexpr auto kKeyGap = 60ms;
// The popup has settled when nothing was drawn into it for this long.
constexpr auto kQuiet = 300ms;
constexpr auto kPictureLimit = 10s;
constexpr const char* kPopupTitle = "Flowfill";
// The class of the program's windows (WM_CLASS).
constexpr const char* kClass = "Quillet";

// The abbreviations "q9", "qu9" … "quartz9".
std::vector<std::string> prefix_abbreviations() {
  std::vector<std::string> abbreviations;
  for (const std::string& word : kWords) {
    for (std::size_t length = 1; length <= word.size(); ++length) {
      abbreviations.push_back(word.substr(0, length) + "9");
    }
  }
  return abbreviations;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class PopupRun {
 public:
  PopupRun(WindowWatch& watch, KeyTapper& keys, unsigned long popup)
      : watch_(watch), keys_(keys), popup_(popup) {}

  // Types every word; records the settled picture after each key. The first
  // word is typed once before, since the popup's first showing differs.
  bool record(std::string& error) {
    const std::vector<std::string> first(kWords.begin(), kWords.begin() + 1);
    if (!type_words(first, error, [this](std::uint32_t) {
          wait_until_quiet();
          return true;
        })) {
      return false;
    }
    return type_words(kWords, error, [this](std::uint32_t) {
      (void)watch_.next_drawing(
          std::chrono::duration_cast<std::chrono::milliseconds>(kPictureLimit));
      wait_until_quiet();
      const std::optional<std::uint64_t> picture = watch_.picture(popup_);
      if (!picture) return false;
      if (!pictures_.empty() && pictures_.back() == *picture) {
        std::printf("  (a key left the popup's picture as it was: its time is not a measure)\n");
      }
      pictures_.push_back(*picture);
      return true;
    });
  }

  // Types every word again; the time from each key to its recorded picture.
  bool measure(std::vector<double>& ms, std::string& error) {
    std::size_t key = 0;
    return type_words(kWords, error, [&](std::uint32_t pressed) {
      const auto deadline = Clock::now() + kPictureLimit;
      while (Clock::now() < deadline) {
        std::optional<std::uint32_t> drawn = watch_.next_drawing(100ms);
        if (!drawn) continue;
        const std::optional<std::uint64_t> picture = watch_.picture(popup_);
        // What was drawn before the picture was read is in it.
        if (const std::optional<std::uint32_t> later = watch_.next_drawing(0ms)) drawn = later;
        if (picture == pictures_[key]) {
          ms.push_back(static_cast<double>(static_cast<std::int32_t>(*drawn - pressed)));
          ++key;
          wait_until_quiet();
          return true;
        }
      }
      return false;
    });
  }

 private:
  // Types the words key by key, `after_key(press time)` after each; an Escape
  // after each word, then waits until the popup is hidden.
  template <class AfterKey>
  bool type_words(const std::vector<std::string>& words, std::string& error, AfterKey&& after_key) {
    for (const std::string& word : words) {
      for (const char letter : word) {
        const auto next = last_key_ + kKeyGap;
        std::this_thread::sleep_until(next);
        last_key_ = Clock::now();
        const std::optional<std::uint32_t> pressed = keys_.tap_timed(std::string(1, letter));
        if (!pressed || !after_key(*pressed)) {
          error = std::string("the popup did not show the matches after \"") + letter + "\" of \"" +
                  word + "\"";
          return false;
        }
      }
      std::this_thread::sleep_until(last_key_ + kKeyGap);
      keys_.tap("Escape");
      last_key_ = Clock::now();
      const auto deadline = Clock::now() + kPictureLimit;
      while (watch_.viewable(popup_)) {
        if (Clock::now() > deadline) {
          error = "the popup stayed on screen after an Escape";
          return false;
        }
        std::this_thread::sleep_for(5ms);
      }
      (void)watch_.next_drawing(0ms);
    }
    return true;
  }

  void wait_until_quiet() {
    const auto deadline = Clock::now() + kPictureLimit;
    while (watch_.next_drawing(std::chrono::duration_cast<std::chrono::milliseconds>(kQuiet)) &&
           Clock::now() < deadline) {
    }
  }

  WindowWatch& watch_;
  KeyTapper& keys_;
  unsigned long popup_;
  std::vector<std::uint64_t> pictures_;
  Clock::time_point last_key_{};
};

void BM_PopupOnX11(benchmark::State& state) {
  const auto delay = static_cast<std::uint32_t>(state.range(0));
  std::string error;
  // As a user's desktop: xfwm4 with its shortcuts, and its compositor, under
  // which the small windows are see-through.
  const std::unique_ptr<quillet::testing_support::DesktopSession> session =
      quillet::testing_support::DesktopSession::start(error, {.compositor = true});
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::unique_ptr<quillet::testing_support::TextClient> client =
      quillet::testing_support::TextClient::start(session->display(), error);
  quillet::testing_support::QuilletRun quillet;
  quillet::bench::choose_program(quillet);
  const auto snippets = quillet::bench::generated_snippets(kSnippets, prefix_abbreviations());
  const bool saved = quillet.storage()
                         .snippets_store()
                         .change([&](quillet::storage::SnippetData& root) {
                           root.snippets = snippets;
                           root.settings.trigger_delay = delay;
                         })
                         .ok();
  if (!client || !saved || !quillet.start(session->display(), error)) {
    state.SkipWithError(saved ? error.c_str() : "the generated snippets could not be saved");
    return;
  }
  const std::unique_ptr<WindowWatch> watch = WindowWatch::open(session->display(), error);
  const std::unique_ptr<KeyTapper> keys =
      watch ? KeyTapper::open(session->display(), error) : nullptr;
  const unsigned long popup = watch ? watch->find(kPopupTitle, kClass) : 0;
  if (!keys || !popup) {
    state.SkipWithError(popup || !watch || !keys ? error.c_str() : "no popup window");
    return;
  }
  // The user's state: the main window in the tray, the client in front, the
  // pointer out of the popup's way.
  const unsigned long main_window = watch->find("Varnel Quillet", kClass);
  watch->request_close(main_window);
  const auto closing = Clock::now() + 30s;
  while (watch->viewable(main_window)) {
    if (Clock::now() > closing) {
      state.SkipWithError("the main window did not close");
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  const auto xdotool = [&session](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    quillet::testing_support::run_command(args, {.environment = session->environment()});
  };
  // The main page's first render of the list runs in the same web process as
  // the popup's page: measure once it is done.
  if (!quillet::bench::wait_until_quiet(quillet.pid(), 60s)) {
    state.SkipWithError("the program did not come to rest");
    return;
  }
  xdotool({"windowactivate", "--sync", std::to_string(client->window())});
  xdotool({"mousemove", "1279", "799"});
  watch->follow_drawing(popup);

  std::vector<double> ms;
  for (auto _ : state) {
    PopupRun run(*watch, *keys, popup);
    if (!run.record(error) || !run.measure(ms, error)) {
      (void)quillet.end(SIGTERM, 10s);
      std::fprintf(stderr, "The program wrote:\n%s", quillet.output(5s).c_str());
      state.SkipWithError(error.c_str());
      return;
    }
  }
  const double low = *std::min_element(ms.begin(), ms.end());
  const double middle = median(ms);
  const double high = *std::max_element(ms.begin(), ms.end());
  state.counters["min_ms"] = low;
  state.counters["median_ms"] = middle;
  state.counters["max_ms"] = high;
  std::printf(
      "typed key to popup showing its matches, triggerDelay %u, %zu snippets, %zu keys: "
      "min %.0f ms, median %.0f ms, max %.0f ms\n",
      delay, kSnippets, ms.size(), low, middle, high);
  std::printf("  each key in order, ms:");
  for (const double key : ms) std::printf(" %.0f", key);
  std::printf("\n");
  (void)quillet.end(SIGTERM, 10s);
}

BENCHMARK(BM_PopupOnX11)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
