// The injected source of random bytes.
//
// `SystemRandom` reads the kernel's generator (getrandom); `SeededRandom` gives
// the same bytes for the same seed, for tests. Both may be shared by threads.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <span>

namespace quillet::core {

class Random {
 public:
  virtual ~Random() = default;
  virtual void fill(std::span<std::uint8_t> bytes) = 0;
};

class SystemRandom final : public Random {
 public:
  // Never returns weak bytes: when the kernel cannot give any, the process
  // stops with a message.
  void fill(std::span<std::uint8_t> bytes) override;
};

class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  void fill(std::span<std::uint8_t> bytes) override;

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

}  // namespace quillet::core
