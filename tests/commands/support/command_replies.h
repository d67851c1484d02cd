// Helpers for comparing command replies: the random record ids of a reply
// replaced by a fixed word, and a test's way to break a store's lock.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <utility>

namespace quillet::testing_support {

// A "settings" member for a snippets.json written by a test; the other entry
// files skip it as a key they do not define.
inline const std::string kSettingsMember =
    R"("settings":{"triggerDelay":100,"maxSuggestions":5,"autoStart":false,)"
    R"("showTrayIcon":true,"snippetsPath":"","expandOnType":false})";

// The text with every `"id":"<uuid v4>"` written as `"id":"ID"`.
inline std::string with_fixed_ids(const std::string& json) {
  static const std::regex uuid_v4(
      R"re("id":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")re");
  return std::regex_replace(json, uuid_v4, R"("id":"ID")");
}

// Leaves the store broken for good, as a thread that fails while holding its
// write lock does.
template <class GuardResult>
void break_store(GuardResult guard_result) {
  try {
    auto guard = std::move(guard_result);
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("worker failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace quillet::testing_support
