// The processes of this machine whose command line names a text (a browser's
// profile folder, say), for tests that check that no process outlived them,
// and the TCP ports that processes listen on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillet::testing_support {

// "pid: command line" of each process whose command line holds `text`, its
// arguments joined by blanks. Processes come and go while this reads, so one
// may be missed.
std::vector<std::string> processes_naming(const std::string& text);

// The same, after giving processes that are ending up to `limit` to be gone
// (a busy machine takes its time).
std::vector<std::string> processes_left_naming(
    const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The pid at the start of an entry of the lists above.
pid_t listed_pid(const std::string& entry);

// "pid: address:port" of each TCP socket (IPv4 and IPv6) in the listening
// state that one of the processes holds open, found through the socket
// inodes of their open descriptors (/proc/<pid>/fd) in /proc/net/tcp and
// /proc/net/tcp6; the address as the kernel writes it there (hexadecimal),
// the port in decimal.
std::vector<std::string> listening_tcp_sockets(const std::vector<pid_t>& pids);

}  // namespace quillet::testing_support
