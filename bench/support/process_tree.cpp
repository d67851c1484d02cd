/*
 * Reads /proc to find a process with its descendants and to measure their memory and processor
 * time. `process_tree` takes one reading; `cpu_percent` compares two readings by process id, and
 * `wait_until_quiet` and `cost_table` build on that. Processes may end while they are being read,
 * so a missing file becomes an empty string, and a process without usable stat fields is left out.
 * `tree_resident_kib` goes back to /proc when called, so its figure belongs to that moment and not
 * to the reading passed in.
 */
#include "support/process_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace quillet::bench {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The fields of /proc/PID/stat after the name (which may hold blanks), from
// the state on; empty when the process is gone.
std::vector<std::string> stat_fields(int pid) {
  // The name may itself contain a closing parenthesis, so the last one ends it: "12 (a) b) S 1"
  // gives the fields "S" and "1".
  const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// `rollup` must begin with a newline, so that a key on the first line is found too. The newline
// and colon around the key keep "Pss" from matching inside "SwapPss:" or "Pss_Dirty:". The + 2
// skips those two characters, and stoull passes over the blanks and stops before "kB". A missing
// key counts as 0.
std::uint64_t rollup_kib(const std::string& rollup, const std::string& key) {
  const std::size_t at = rollup.find("\n" + key + ":");
  if (at == std::string::npos) return 0;
  return std::stoull(rollup.substr(at + key.size() + 2));
}

// The page frames of the resident pages of one process, added to `frames`;
// false when the frame numbers cannot be read.
bool add_frames(int pid, std::vector<std::uint64_t>& frames) {
  const std::string base = "/proc/" + std::to_string(pid);
  const int pagemap = ::open((base + "/pagemap").c_str(), O_RDONLY);
  if (pagemap < 0) return false;
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // In a pagemap entry, bit 63 says that the page is in memory and bits 0 to 54 hold its frame
  // number.
  constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
  constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << 55) - 1;
  std::ifstream maps(base + "/maps");
  bool readable = false;
  std::vector<std::uint64_t> entries(1 << 16);
  for (std::string line; std::getline(maps, line);) {
    const std::size_t dash = line.find('-');
    const std::size_t blank = line.find(' ');
    if (dash == std::string::npos || blank == std::string::npos) continue;
    const std::uint64_t start = std::stoull(line.substr(0, dash), nullptr, 16) / page;
    const std::uint64_t end =
        std::stoull(line.substr(dash + 1, blank - dash - 1), nullptr, 16) / page;
    // The pagemap holds one 8-byte entry per virtual page. With 4096-byte pages, the mapping
    // 00400000-00403000 covers pages 0x400 to 0x402, so three entries are read from offset 0x2000.
    // Large mappings are read in pieces of 65536 entries, and a failed read gives up only the
    // current mapping.
    for (std::uint64_t at = start; at < end; at += entries.size()) {
      const std::uint64_t count = std::min<std::uint64_t>(entries.size(), end - at);
      const ssize_t got = ::pread(pagemap, entries.data(), count * sizeof(std::uint64_t),
                                  static_cast<off_t>(at * sizeof(std::uint64_t)));
      if (got <= 0) break;
      for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(std::uint64_t); ++i) {
        if ((entries[i] & kPresent) == 0) continue;
        const std::uint64_t frame = entries[i] & kFrameMask;
        // Without the right to see them, every frame number reads as 0.
        if (frame == 0) continue;
        readable = true;
        frames.push_back(frame);
      }
    }
  }
  ::close(pagemap);
  return readable;
}

}  // namespace

std::vector<ProcessCost> process_tree(int root) {
  std::map<int, int> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    const std::vector<std::string> fields = stat_fields(std::stoi(name));
    // Field 4 of the file (the parent) is the second after the name.
    if (fields.size() > 1) parents[std::stoi(name)] = std::stoi(fields[1]);
  }
  std::vector<int> members{root};
  // Repeats until a pass adds nobody, since a child can have a lower id than its parent. With root
  // 100, 900 a child of 100 and 300 a child of 900, the first pass meets 300 too early and adds
  // only 900; the second adds 300.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (std::find(members.begin(), members.end(), parent) != members.end() &&
          std::find(members.begin(), members.end(), pid) == members.end()) {
        members.push_back(pid);
        grew = true;
      }
    }
  }
  // The root stays in front, outside the sorted range.
  std::sort(members.begin() + 1, members.end());

  std::vector<ProcessCost> tree;
  for (const int pid : members) {
    const std::vector<std::string> fields = stat_fields(pid);
    // utime and stime are fields 14 and 15 of the file.
    if (fields.size() < 13) continue;
    ProcessCost cost;
    cost.pid = pid;
    cost.name = read_file("/proc/" + std::to_string(pid) + "/comm");
    if (!cost.name.empty() && cost.name.back() == '\n') cost.name.pop_back();
    const std::string rollup = "\n" + read_file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    cost.pss_kib = rollup_kib(rollup, "Pss");
    cost.rss_kib = rollup_kib(rollup, "Rss");
    // The fields start at the state, field 3 of the file, so field 14 is at index 11 and field 15
    // at index 12.
    cost.cpu_ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
    tree.push_back(std::move(cost));
  }
  return tree;
}

// `seconds` must not be zero. At 100 ticks a second, going from 150 to 153 ticks within one second
// gives 3 %. A process that is missing from `after` adds nothing.
double cpu_percent(const std::vector<ProcessCost>& before, const std::vector<ProcessCost>& after,
                   double seconds) {
  std::uint64_t ticks = 0;
  for (const ProcessCost& now : after) {
    std::uint64_t earlier = 0;
    for (const ProcessCost& then : before) {
      if (then.pid == now.pid) earlier = then.cpu_ticks;
    }
    // The min keeps the unsigned subtraction from wrapping when an id now shows less time than
    // before, as a reused one can.
    ticks += now.cpu_ticks - std::min(earlier, now.cpu_ticks);
  }
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

// Each one-second window starts from the reading that ended the one before. The limit is checked
// only before a window, so the wait can run past it by about a second, and a limit of zero fails
// without measuring.
bool wait_until_quiet(int root, std::chrono::seconds limit) {
  constexpr auto kWindow = std::chrono::seconds(1);
  constexpr double kQuietPercent = 2.0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<ProcessCost> before = process_tree(root);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kWindow);
    std::vector<ProcessCost> after = process_tree(root);
    if (cpu_percent(before, after, std::chrono::duration<double>(kWindow).count()) <=
        kQuietPercent) {
      return true;
    }
    before = std::move(after);
  }
  return false;
}

std::uint64_t total_pss_kib(const std::vector<ProcessCost>& tree) {
  std::uint64_t total = 0;
  for (const ProcessCost& cost : tree) total += cost.pss_kib;
  return total;
}

std::optional<std::uint64_t> tree_resident_kib(const std::vector<ProcessCost>& tree) {
  std::vector<std::uint64_t> frames;
  for (const ProcessCost& cost : tree) {
    // One process whose frames cannot be read voids the whole figure, because a partial sum would
    // look like a smaller tree.
    if (!add_frames(cost.pid, frames)) return std::nullopt;
  }
  std::sort(frames.begin(), frames.end());
  // std::unique drops only neighbouring duplicates, hence the sort. Frames 7, 9 from one process
  // and 9, 12 from another leave three, which is 12 KiB with 4096-byte pages.
  const auto unique =
      static_cast<std::uint64_t>(std::unique(frames.begin(), frames.end()) - frames.begin());
  return unique * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 1024;
}

std::string cost_table(const std::vector<ProcessCost>& before,
                       const std::vector<ProcessCost>& after, double seconds) {
  std::string table;
  char line[160];
  std::snprintf(line, sizeof line, "    %8s  %-20s %9s %9s %9s\n", "pid", "process", "PSS MB",
                "RSS MB", "CPU %");
  table += line;
  std::uint64_t rss = 0;
  for (const ProcessCost& cost : after) {
    // Passing a list of just this process to `cpu_percent` gives its own share, measured against
    // the same `before` as the total.
    std::snprintf(line, sizeof line, "    %8d  %-20s %9.1f %9.1f %9.2f\n", cost.pid,
                  cost.name.c_str(), cost.pss_kib / 1024.0, cost.rss_kib / 1024.0,
                  cpu_percent(before, {cost}, seconds));
    table += line;
    // Summed RSS counts a shared page once for each process that maps it, so this total can exceed
    // the last row, where each page counts once.
    rss += cost.rss_kib;
  }
  std::snprintf(line, sizeof line, "    %8s  %-20s %9.1f %9.1f %9.2f\n", "", "total",
                total_pss_kib(after) / 1024.0, rss / 1024.0, cpu_percent(before, after, seconds));
  table += line;
  if (const std::optional<std::uint64_t> resident = tree_resident_kib(after)) {
    std::snprintf(line, sizeof line, "    %8s  %-20s %9.1f\n", "", "tree, pages once",
                  *resident / 1024.0);
    table += line;
  }
  return table;
}

}  // namespace quillet::bench
