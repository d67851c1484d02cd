// Coverage for AFL++ from GCC's -fsanitize-coverage=trace-pc: every basic
// block of the instrumented code calls this, and the pair of the block and
// the one before it counts in the fuzzer's map, as AFL++'s own
// instrumentation counts edges. The map, the fork server and the persistent
// loop are AFL++'s compiler runtime. This file itself is not instrumented.
#include <cstdint>

extern "C" unsigned char* __afl_area_ptr;

namespace {

constexpr std::uintptr_t kMapMask = (1u << 16) - 1;
thread_local std::uintptr_t previous_block = 0;

}  // namespace

extern "C" void __sanitizer_cov_trace_pc() {
  std::uintptr_t pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  pc = (pc ^ (pc >> 16)) * 0x45d9f3bU;
  const std::uintptr_t block = (pc ^ (pc >> 16)) & kMapMask;
  __afl_area_ptr[block ^ previous_block]++;
  previous_block = block >> 1;
}
