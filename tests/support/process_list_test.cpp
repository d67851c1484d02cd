// The tests' list of listening TCP sockets sees a socket that a process
// listens on, and only while it listens.
#include "support/process_list.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/descriptor.h"

namespace quillet::testing_support {
namespace {

// A socket of this process bound to a free loopback port, of the family given;
// its port.
int bound_socket(int family, core::Descriptor& fd) {
  fd = core::Descriptor(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_storage address{};
  socklen_t size = 0;
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *v4;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    size = sizeof *v6;
  }
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
  return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                 : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

TEST(ProcessList, ListeningSocketsAreFoundByTheirProcess) {
  struct Case {
    const char* name;
    int family;
    std::string address;
  };
  for (const Case& c : {Case{"IPv4", AF_INET, "0100007F"},
                        Case{"IPv6", AF_INET6, "00000000000000000000000001000000"}}) {
    SCOPED_TRACE(c.name);
    core::Descriptor fd;
    const int port = bound_socket(c.family, fd);
    EXPECT_EQ(listening_tcp_sockets({::getpid()}), std::vector<std::string>{})
        << "a bound socket that does not listen";
    ASSERT_EQ(::listen(fd.get(), 1), 0);
    EXPECT_EQ(listening_tcp_sockets({::getpid()}),
              std::vector<std::string>{std::to_string(::getpid()) + ": " + c.address + ":" +
                                       std::to_string(port)});
    EXPECT_EQ(listening_tcp_sockets({}), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillet::testing_support
