/*
 * Three helpers that share no state. Folder errors end up as absent names, not as exceptions.
 */
#include "desktop_checks.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace quillet::testing_support {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so it runs at least once, even with a limit of
  // zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool primary_blue(std::optional<std::uint32_t> colour) {
  if (!colour) return false;
  const int red = static_cast<int>(*colour >> 16 & 0xff);
  const int blue = static_cast<int>(*colour & 0xff);
  // 0x2060f0 passes, as 240 > 32 + 80; the grey 0x808080 does not, as 128 < 208.
  return blue > red + 80;
}

std::vector<std::string> tray_image_folders(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("quillet-tray-")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quillet::testing_support
