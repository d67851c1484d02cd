#include "support/main_window_shown.h"

#include <thread>

namespace quillet::bench {
namespace {

constexpr const char* kMainTitle = "Varnel Quillet";
// The class of the program's windows (WM_CLASS).
constexpr const char* kClass = "Quillet";

}  // namespace

std::optional<std::chrono::steady_clock::time_point> wait_for_main_window_shown(
    testing_support::WindowWatch& watch, std::chrono::steady_clock::duration limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (const unsigned long window = watch.find(kMainTitle, kClass);
        window && watch.viewable(window)) {
      return Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

}  // namespace quillet::bench
