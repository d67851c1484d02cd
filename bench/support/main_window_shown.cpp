#include "support/main_window_shown.h"

#include <thread>

namespace quillet::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kShowLimit = std::chrono::seconds(90);
constexpr const char* kMainTitle = "Varnel Quillet";
// The class of the program's windows (WM_CLASS).
constexpr const char* kClass = "Quillet";

std::optional<Clock::time_point> wait_for_main_window_shown(testing_support::WindowWatch& watch) {
  const auto deadline = Clock::now() + kShowLimit;
  while (Clock::now() < deadline) {
    if (const unsigned long window = watch.find(kMainTitle, kClass);
        window && watch.viewable(window)) {
      return Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

}  // namespace

std::optional<Clock::duration> start_until_main_window_shown(testing_support::QuilletRun& quillet,
                                                             const std::string& display,
                                                             testing_support::WindowWatch& watch,
                                                             std::string& error) {
  // The watch runs beside the start, which returns only once the program's
  // keyboard listener is up, often after the window has shown.
  std::optional<Clock::time_point> shown;
  const auto started = Clock::now();
  std::thread waiter([&] { shown = wait_for_main_window_shown(watch); });
  const bool up = quillet.start(display, error);
  waiter.join();
  if (!up) return std::nullopt;
  if (!shown) {
    error = "the main window did not show";
    return std::nullopt;
  }
  return *shown - started;
}

}  // namespace quillet::bench
