// What a process and all its descendants cost: each one's name, proportional
// and resident memory (from /proc/PID/smaps_rollup) and the processor time it
// has used so far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::bench {

struct ProcessCost {
  int pid = 0;
  std::string name{};
  std::uint64_t pss_kib = 0;
  std::uint64_t rss_kib = 0;
  // User and system time, all threads, in clock ticks.
  std::uint64_t cpu_ticks = 0;
};

// The process `root` first, then its descendants in the order of their ids.
std::vector<ProcessCost> process_tree(int root);

// The processor time used between two readings of one tree, as a share of one
// core over `seconds` (in per cent); processes new in `after` count from zero.
double cpu_percent(const std::vector<ProcessCost>& before, const std::vector<ProcessCost>& after,
                   double seconds);

// A table of the tree's memory, one line per process and the total.
std::string memory_table(const std::vector<ProcessCost>& tree);

std::uint64_t total_pss_kib(const std::vector<ProcessCost>& tree);

}  // namespace quillet::bench
