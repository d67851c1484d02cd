// What can be read of another process's memory, for the tests that check
// that secrets do not stay there: what its core would hold (as root, with the
// capability to trace any process, even one that made itself not dumpable),
// what its limits say of its own core dumps, and whether a process of the
// same user without that capability may read its memory at all.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::testing_support {

// A place in a process's memory where a text stands, with what is around it.
struct MemoryHit {
  std::uintptr_t address = 0;
  std::string before;  // up to 64 bytes before the text
};

// Every place where the text stands in the memory of the running process, as
// its core would hold it: its readable mappings, of which the pages that are
// in memory or swapped out (reading the others would only give zeros), read
// through /proc/<pid>/mem as gcore does, without writing a core to the disk
// (a web engine reserves gigabytes of address space); mappings larger than
// 64 GiB (a sanitizer's shadow) are left out. Empty, with the reason
// in `error`, when the memory cannot be read.
std::vector<MemoryHit> find_in_memory(pid_t pid, std::string_view text, std::string& error);

// The text as UTF-16 (little-endian) bytes, the form in which a script
// engine may keep it; for ASCII texts.
std::string utf16le(std::string_view ascii);

// The process's soft limit on the size of its core dumps, as its
// /proc/<pid>/limits gives it ("0", "unlimited", ...).
std::string core_size_limit(pid_t pid);

// Whether a process of the same user that lacks the capability to trace any
// process (as a user's other programs do) can open the process's memory
// (/proc/<pid>/mem); the test's own user stays as it is. The process must
// lack it too (may_trace): else it is the stronger of the two, which alone
// keeps the peer out.
bool memory_readable_by_a_peer(pid_t pid);

// Whether the process holds the capability to trace any process.
bool may_trace(pid_t pid);

}  // namespace quillet::testing_support
