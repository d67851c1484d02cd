#include "support/process_tree.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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
  const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

std::uint64_t rollup_kib(const std::string& rollup, const std::string& key) {
  const std::size_t at = rollup.find("\n" + key + ":");
  if (at == std::string::npos) return 0;
  return std::stoull(rollup.substr(at + key.size() + 2));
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
    cost.cpu_ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
    tree.push_back(std::move(cost));
  }
  return tree;
}

double cpu_percent(const std::vector<ProcessCost>& before, const std::vector<ProcessCost>& after,
                   double seconds) {
  std::uint64_t ticks = 0;
  for (const ProcessCost& now : after) {
    std::uint64_t earlier = 0;
    for (const ProcessCost& then : before) {
      if (then.pid == now.pid) earlier = then.cpu_ticks;
    }
    ticks += now.cpu_ticks - std::min(earlier, now.cpu_ticks);
  }
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

std::uint64_t total_pss_kib(const std::vector<ProcessCost>& tree) {
  std::uint64_t total = 0;
  for (const ProcessCost& cost : tree) total += cost.pss_kib;
  return total;
}

std::string memory_table(const std::vector<ProcessCost>& tree) {
  std::string table;
  char line[128];
  std::snprintf(line, sizeof line, "    %8s  %-20s %9s %9s\n", "pid", "process", "PSS MB",
                "RSS MB");
  table += line;
  std::uint64_t rss = 0;
  for (const ProcessCost& cost : tree) {
    std::snprintf(line, sizeof line, "    %8d  %-20s %9.1f %9.1f\n", cost.pid, cost.name.c_str(),
                  cost.pss_kib / 1024.0, cost.rss_kib / 1024.0);
    table += line;
    rss += cost.rss_kib;
  }
  std::snprintf(line, sizeof line, "    %8s  %-20s %9.1f %9.1f\n", "", "total",
                total_pss_kib(tree) / 1024.0, rss / 1024.0);
  table += line;
  return table;
}

}  // namespace quillet::bench
