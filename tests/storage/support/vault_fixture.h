// A vault on a fresh temporary data folder, with a virtual clock, a serial
// executor (the auto-lock watchdog runs only when the test says so), a
// switchable vaultStayUnlocked setting, a count of recorded Vault changes and
// one of the locks the vault told of.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/executor.h"
#include "core/random.h"
#include "storage/vault_state.h"

namespace quillet::storage::testing {

class VaultFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() /
            (std::string("quillet-") + info->test_suite_name() + "-" + info->name() + "-" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    data_dir = root_ / "quillet";
    state = std::make_unique<VaultState>(
        VaultServices{data_dir, clock, random, executor,
                      [this] { return stay_hook ? stay_hook() : stay_unlocked.load(); },
                      [this] { ++vault_changes; }, [this] { ++locks_told; }});
  }

  void TearDown() override {
    state.reset();
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path data_dir;
  core::VirtualClock clock{core::UtcTime{std::chrono::seconds{1'780'000'000}}};
  core::SystemRandom random;
  core::SerialExecutor executor;
  std::atomic<bool> stay_unlocked{false};
  // When set, answers for the setting in place of stay_unlocked.
  std::function<bool()> stay_hook;
  std::atomic<int> vault_changes{0};
  std::atomic<int> locks_told{0};
  std::unique_ptr<VaultState> state;

 private:
  std::filesystem::path root_;
};

}  // namespace quillet::storage::testing
