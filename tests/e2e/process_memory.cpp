/*
 * Examines another process through its /proc entries, and forks a child to try an access with
 * fewer rights. The memory search takes address ranges from maps, asks pagemap which pages hold
 * something, and reads just those from mem. The functions keep no state between calls.
 */
#include "process_memory.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quillet::testing_support {

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
constexpr std::uint64_t kSwapped = std::uint64_t{1} << 62;
// 64 GiB; a larger mapping is skipped whole.
constexpr std::uintptr_t kMostSearched = std::uintptr_t{64} << 30;

struct Mapping {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
};

// The readable mappings, but the kernel's own pages that cannot be read.
std::vector<Mapping> readable_mappings(pid_t pid) {
  std::vector<Mapping> mappings;
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, name;
    fields >> range >> permissions >> offset >> device >> inode >> name;
    // Empty permissions mean a line that did not parse; skipping it keeps the number conversion
    // below from throwing.
    if (permissions.empty() || permissions[0] != 'r' || name == "[vvar]" || name == "[vsyscall]") {
      continue;
    }
    const std::size_t dash = range.find('-');
    mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                        std::stoull(range.substr(dash + 1), nullptr, 16)});
  }
  return mappings;
}

}  // namespace

// The error is set only when mem or pagemap cannot be opened; mappings that fail later are passed
// over silently.
std::vector<MemoryHit> find_in_memory(pid_t pid, std::string_view text, std::string& error) {
  std::vector<MemoryHit> hits;
  const std::string proc = "/proc/" + std::to_string(pid);
  const int memory = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  const int pagemap = ::open((proc + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (memory < 0 || pagemap < 0) {
    error =
        "cannot open the memory of process " + std::to_string(pid) + ": " + std::strerror(errno);
    if (memory >= 0) ::close(memory);
    if (pagemap >= 0) ::close(pagemap);
    return hits;
  }
  std::vector<std::uint64_t> entries;
  std::string run;
  for (const Mapping& mapping : readable_mappings(pid)) {
    // A sanitizer's shadow, terabytes of address space, holds no text.
    if (mapping.end - mapping.start > kMostSearched) continue;
    const std::size_t pages = (mapping.end - mapping.start) / kPage;
    entries.assign(pages, 0);
    // One 8-byte entry per page, at page number times 8: address 0x5000 is page 5, its entry at
    // byte 40. Entries a short read leaves out stay zero and count as empty.
    const ssize_t got = ::pread(pagemap, entries.data(), pages * sizeof(std::uint64_t),
                                static_cast<off_t>(mapping.start / kPage * sizeof(std::uint64_t)));
    if (got < 0) continue;
    // Each run of pages that hold something, read in one go and searched.
    for (std::size_t page = 0; page < pages;) {
      if ((entries[page] & (kPresent | kSwapped)) == 0) {
        ++page;
        continue;
      }
      const std::size_t first = page;
      while (page < pages && (entries[page] & (kPresent | kSwapped)) != 0) ++page;
      const std::uintptr_t start = mapping.start + first * kPage;
      // One buffer for the whole run, so a text that crosses a page border inside it is found.
      run.resize((page - first) * kPage);
      const ssize_t read = ::pread(memory, run.data(), run.size(), static_cast<off_t>(start));
      // The page index is already past this run, so the loop moves on to the next.
      if (read <= 0) continue;
      run.resize(static_cast<std::size_t>(read));
      // Stepping by one byte also finds overlapping matches: "aa" in "aaa" at 0 and 1.
      for (std::size_t at = run.find(text); at != std::string::npos; at = run.find(text, at + 1)) {
        // Up to 64 bytes before the hit: at 100 keeps 36 to 99, at 10 keeps 0 to 9.
        const std::size_t from = at >= 64 ? at - 64 : 0;
        hits.push_back({start + at, run.substr(from, at - from)});
      }
    }
  }
  ::close(memory);
  ::close(pagemap);
  return hits;
}

std::string utf16le(std::string_view ascii) {
  std::string wide;
  // "ab" becomes 61 00 62 00; the zero high byte is right only for ASCII.
  for (const char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

std::string core_size_limit(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream fields(line.substr(std::string_view("Max core file size").size()));
    // Kept as text because the soft limit can be "unlimited".
    std::string soft;
    fields >> soft;
    return soft;
  }
  return "";
}

bool memory_readable_by_a_peer(pid_t pid) {
  const std::string memory = "/proc/" + std::to_string(pid) + "/mem";
  // The capability is dropped in a child so that the caller keeps its own. The child leaves with
  // _exit, which skips the exit handlers and stdio buffers copied from the parent.
  const pid_t peer = ::fork();
  if (peer < 0) return false;
  if (peer == 0) {
    // Drops the capability from every set, as a user's programs lack it.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) ::_exit(2);
    // The sets are split into 32-bit words: CAP_SYS_PTRACE is 19, so word 0, bit 19.
    const unsigned word = CAP_SYS_PTRACE / 32;
    const unsigned bit = 1u << (CAP_SYS_PTRACE % 32);
    data[word].effective &= ~bit;
    data[word].permitted &= ~bit;
    data[word].inheritable &= ~bit;
    if (::syscall(SYS_capset, &header, data) != 0) ::_exit(2);
    const int fd = ::open(memory.c_str(), O_RDONLY);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(peer, &status, 0);
  // Only status 0 counts as readable; a refused open (1) and a failed capability call (2) both
  // give false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool may_trace(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("CapPrm:")) continue;
    const std::uint64_t permitted = std::stoull(line.substr(7), nullptr, 16);
    // The shift binds tighter than the mask: 0x80000 >> 19 & 1 is 1.
    return (permitted >> CAP_SYS_PTRACE & 1) != 0;
  }
  return false;
}

}  // namespace quillet::testing_support
