// Zeroing what finished work left on a thread's stack. The frames of calls
// that handled a password (a page's message) or typed text keep their locals
// there, short strings included, until later calls happen to overwrite them.
#pragma once

#include <cstddef>

namespace quillet::core {

// How much of the stack below its caller's frame wipe_stack_below zeroes:
// more than the calls of one piece of work use, less than the smallest stack
// a thread is given.
inline constexpr std::size_t kStackWipeBytes = 64 * 1024;

// Zeroes kStackWipeBytes of the stack below the caller's frame, where the
// calls it made ran.
void wipe_stack_below();

}  // namespace quillet::core
