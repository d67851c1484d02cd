// The configuration of one browser automation run, held by a browser step of
// a power snippet: the first page, how the window starts, the actions in run
// order, and whether the browser closes afterwards. Written with all seven
// keys, `chrome_path` as null when absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"
#include "storage/browser_action.h"

namespace quillet::storage {

inline constexpr std::uint32_t kDefaultBrowserWidth = 1280;
inline constexpr std::uint32_t kDefaultBrowserHeight = 800;

struct BrowserConfig {
  std::string start_url;
  bool headless = false;
  std::vector<BrowserAction> actions;
  bool close_after = true;
  std::optional<std::string> chrome_path{};
  std::uint32_t width = kDefaultBrowserWidth;
  std::uint32_t height = kDefaultBrowserHeight;

  static auto describe() {
    using namespace core::fields;
    using C = BrowserConfig;
    return record<C>("BrowserConfig", field("start_url", &C::start_url),
                     field("headless", &C::headless, false), field("actions", &C::actions),
                     field("close_after", &C::close_after, true),
                     optional("chrome_path", &C::chrome_path, core::WriteAbsent::null),
                     field("width", &C::width, kDefaultBrowserWidth),
                     field("height", &C::height, kDefaultBrowserHeight));
  }
  friend bool operator==(const BrowserConfig&, const BrowserConfig&) = default;
};

}  // namespace quillet::storage
