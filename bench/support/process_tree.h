// What a process and all its descendants cost: each one's name, proportional
// and resident memory (from /proc/PID/smaps_rollup) and the processor time it
// has used so far; and the memory of the whole tree, its pages counted once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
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

// Waits until the tree of `root` has used at most 2 % of one core over a
// second (the work of its start is done); false when that did not come
// within `limit`.
bool wait_until_quiet(int root, std::chrono::seconds limit);

// A table of the tree's memory and processor time between two readings over
// `seconds`, one line per process (as in `after`) and the total.
std::string cost_table(const std::vector<ProcessCost>& before,
                       const std::vector<ProcessCost>& after, double seconds);

std::uint64_t total_pss_kib(const std::vector<ProcessCost>& tree);

// The tree's resident pages, each counted once however many of its processes
// map it; nothing without the right to read page frame numbers (root).
// Unlike the proportional figure it does not depend on what else runs on the
// machine: a library page that another program also maps counts whole here.
std::optional<std::uint64_t> tree_resident_kib(const std::vector<ProcessCost>& tree);

}  // namespace quillet::bench
