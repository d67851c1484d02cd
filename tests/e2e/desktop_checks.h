// Small checks that the tests of the real program share: waiting for a
// condition, whether a colour is that of a primary button of the pages, and
// the tray image folders a run left in a runtime folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet::testing_support {

// Polls the condition until it holds or `limit` passed; whether it held.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Whether the colour (0xRRGGBB) is blue, as a primary button of the pages
// is; their backgrounds and other buttons are grey. False for no colour.
bool primary_blue(std::optional<std::uint32_t> colour);

// The names of the "quillet-tray-*" entries in the folder, sorted.
std::vector<std::string> tray_image_folders(const std::filesystem::path& folder);

}  // namespace quillet::testing_support
