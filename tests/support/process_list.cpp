/*
 * Reads /proc to find processes by the text of their command line, and to find the TCP sockets
 * that given processes listen on. The waiting search repeats the plain one until nothing matches
 * or the time is up. The socket search joins the kernel's socket tables with the descriptor links
 * of each process by inode number.
 */
#include "support/process_list.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/files.h"

namespace quillet::testing_support {

namespace fs = std::filesystem;

std::vector<std::string> processes_naming(const std::string& text) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
    // A process that ends meanwhile fails the read: it is left out.
    auto read = core::read_file(entry->path() / "cmdline");
    if (!read) continue;
    std::string command_line = std::move(*read);
    if (command_line.find(text) == std::string::npos) continue;
    // The kernel separates arguments with NUL bytes. They become blanks only after the search
    // above, so a text that spans two arguments with a blank between them is not found.
    std::replace(command_line.begin(), command_line.end(), '\0', ' ');
    found.push_back(entry->path().filename().string() + ": " + command_line);
  }
  return found;
}

std::vector<std::string> processes_left_naming(const std::string& text,
                                               std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!processes_naming(text).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Searched afresh, so the result is the state at the end of the wait.
  return processes_naming(text);
}

pid_t listed_pid(const std::string& entry) {
  // atoi stops at the colon: "1234: sleep 5" gives 1234.
  return static_cast<pid_t>(std::atoi(entry.c_str()));
}

namespace {

constexpr std::string_view kListening = "0A";

// The inode of each listening socket in a table of /proc/net, with its local
// address: "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...".
std::map<std::string, std::string> listening_sockets(const fs::path& table) {
  std::map<std::string, std::string> by_inode;
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    if (state != kListening) continue;
    // Address and port are hexadecimal: "0100007F:1F90" becomes "0100007F:8080", with the address
    // left as it is.
    const std::size_t colon = local.rfind(':');
    const std::string port = std::to_string(std::stoul(local.substr(colon + 1), nullptr, 16));
    by_inode[inode] = local.substr(0, colon) + ":" + port;
  }
  return by_inode;
}

}  // namespace

std::vector<std::string> listening_tcp_sockets(const std::vector<pid_t>& pids) {
  std::map<std::string, std::string> listening = listening_sockets("/proc/net/tcp");
  listening.merge(listening_sockets("/proc/net/tcp6"));
  std::vector<std::string> found;
  for (const pid_t pid : pids) {
    std::error_code ec;
    const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
    for (fs::directory_iterator fd(fds, ec), end; !ec && fd != end; fd.increment(ec)) {
      // Kept apart from ec, so that a descriptor closed since the listing is skipped without
      // ending the loop over the others.
      std::error_code unreadable;
      const std::string target = fs::read_symlink(fd->path(), unreadable).string();
      constexpr std::string_view socket = "socket:[";
      if (unreadable || !target.starts_with(socket)) continue;
      // Cuts the number out of the link: "socket:[12345]" has 14 characters, less 8 for the prefix
      // and 1 for the bracket leaves 5.
      const std::string inode = target.substr(socket.size(), target.size() - socket.size() - 1);
      if (const auto held = listening.find(inode); held != listening.end()) {
        found.push_back(std::to_string(pid) + ": " + held->second);
      }
    }
  }
  return found;
}

}  // namespace quillet::testing_support
