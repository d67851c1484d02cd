// The main of every fuzz program.
//
// Given files or folders, it runs every file named on the command line, and
// every file in every folder named there, once, in name order, and says how
// many it ran: the corpus run of the test suite, and a replay of what AFL++
// found. Built for AFL++ (QUILLET_FUZZ_AFL) and given nothing, the program
// starts the fork server once it is ready and then takes inputs from
// standard input in a loop, many per process.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run_files(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (!std::filesystem::is_directory(path)) {
      files.push_back(path);
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    const std::vector<std::uint8_t> input = read_bytes(file);
    std::fprintf(stderr, "%s\n", file.c_str());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("ran %zu inputs\n", files.size());
  return files.empty() ? 1 : 0;
}

}  // namespace

#ifdef QUILLET_FUZZ_AFL

extern "C" int __afl_persistent_loop(unsigned int);
extern "C" void __afl_manual_init();

// The fuzzer looks for these marks in the program to take it in a persistent
// loop with a fork server it starts itself.
__attribute__((used)) static volatile const char kPersistentMark[] = "##SIG_AFL_PERSISTENT##";
__attribute__((used)) static volatile const char kDeferredMark[] = "##SIG_AFL_DEFER_FORKSRV##";

static int run_loop() {
  // Inputs up to 1 MiB, the fuzzer's own limit.
  std::vector<std::uint8_t> input(1 << 20);
  __afl_manual_init();
  while (__afl_persistent_loop(10'000)) {
    std::size_t size = 0;
    while (size < input.size()) {
      const ssize_t got = read(0, input.data() + size, input.size() - size);
      if (got <= 0) break;
      size += static_cast<std::size_t>(got);
    }
    LLVMFuzzerTestOneInput(input.data(), size);
  }
  return 0;
}
#endif

int main(int argc, char** argv) {
#ifdef QUILLET_FUZZ_AFL
  if (argc == 1) return run_loop();
#endif
  return run_files(argc, argv);
}
