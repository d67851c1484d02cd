// Whether secrets survive in freed memory. A test program that links this
// gets operators new and delete of its own: while secrets are watched, every
// block handed back (by the program's code and by the libraries it loads) is
// searched for their bytes at the moment it is freed, so a copy left in an
// unwiped buffer (a std::vector, a std::string, a JSON value, a buffer that
// grew, a reader's token buffer) is seen without ever reading freed memory.
#pragma once

#include <cstdint>
#include <vector>

namespace quillet::testing_support {

// Starts watching for these byte strings. They are taken by value and moved
// in, so that no copy of them is freed while watching (build the list first:
// the copies a braced list makes are freed after the call).
void watch_freed_blocks(std::vector<std::vector<std::uint8_t>> secrets);

// Stops watching; the number of blocks freed meanwhile that held one of them
// (a block that held two counts twice).
int stop_watching_freed_blocks();

}  // namespace quillet::testing_support
