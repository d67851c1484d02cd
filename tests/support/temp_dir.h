// A fresh folder below the system's temporary folder for one test (or run),
// removed again when the test ends. Each instance has a folder of its own, also when
// one test holds several at once.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace quillet::testing_support {

class TempDir {
 public:
  TempDir() {
    // Named after the running test; "run" outside a test (a benchmark).
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        info ? std::string(info->test_suite_name()) + "-" + info->name() : std::string("run");
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    static std::atomic<int> instances{0};
    path_ =
        std::filesystem::temp_directory_path() /
        ("quillet-" + std::to_string(::getpid()) + "-" + name + "-" + std::to_string(++instances));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quillet::testing_support
