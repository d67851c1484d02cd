// Small checks that the tests of the real program share: waiting for a
// condition, and the tray image folders a run left in a runtime folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillet::testing_support {

// Polls the condition until it holds or `limit` passed; whether it held.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// The names of the "quillet-tray-*" entries in the folder, sorted.
std::vector<std::string> tray_image_folders(const std::filesystem::path& folder);

}  // namespace quillet::testing_support
