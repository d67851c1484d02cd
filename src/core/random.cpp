/*
 * Fills byte spans from the kernel or from a seeded engine.
 */
#include "core/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quillet::core {

void SystemRandom::fill(std::span<std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The call may deliver fewer bytes than asked, so the loop continues behind those already
    // written.
    const ssize_t n = getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fputs("[Platform] The system random source failed\n", stderr);
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
}

void SeededRandom::fill(std::span<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // One engine step per byte: fills of 2 and 3 bytes give the same sequence as one of 5.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(engine_() >> 56);
}

}  // namespace quillet::core
