// What one browser automation run gives back: the screenshots it saved (paths,
// in order), the values actions stored under their names, the first failure,
// and whether the run succeeded (exactly when there is no error).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillet::browser {

struct AutomationResult {
  std::vector<std::string> screenshots{};
  std::optional<std::string> error{};
  std::map<std::string, std::string> extracted_data{};
  bool success = false;
};

}  // namespace quillet::browser
