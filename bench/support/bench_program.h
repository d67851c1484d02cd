// The program a benchmark of the real program runs: the one built with it, or
// another build named by QUILLET_BENCH_PROGRAM (to compare with, e.g. an older
// commit's release build).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "quillet_run.h"

namespace quillet::bench {

inline void choose_program(testing_support::QuilletRun& quillet) {
  if (const char* other = std::getenv("QUILLET_BENCH_PROGRAM"); other && *other) {
    std::printf("running %s\n", other);
    quillet.use_program(other);
  }
}

}  // namespace quillet::bench
