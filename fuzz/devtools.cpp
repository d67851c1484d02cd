// DevTools messages and WebSocket frames from a hostile browser on this
// machine's loopback. The first byte picks what the input is:
//   0: the raw bytes the browser sends after a correct opening handshake,
//   1: messages, cut at NUL bytes, each sent as one text frame,
//   2: the browser's answer to the opening handshake itself.
// The program's side connects, listens to events and sends one command,
// which must end (answered, failed or timed out) by its deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "browser/devtools_connection.h"
#include "core/crypto/base64.h"
#include "fuzz_target.h"

namespace {

using namespace quillet;
using namespace std::chrono;

int listening_socket(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  fuzz::check(
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0,
      "no loopback port");
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Reads what arrives within the wait, up to the limit.
std::string read_some(int fd, milliseconds wait, std::size_t limit = 64 * 1024) {
  std::string in;
  char buffer[4096];
  pollfd ready{fd, POLLIN, 0};
  while (in.size() < limit && poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    in.append(buffer, static_cast<std::size_t>(got));
    if (in.find("\r\n\r\n") != std::string::npos && wait > milliseconds(0)) break;
  }
  return in;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string handshake_answer(const std::string& request) {
  constexpr std::string_view header = "Sec-WebSocket-Key: ";
  const std::size_t at = request.find(header);
  const std::size_t end = request.find("\r\n", at);
  const std::string key = at == std::string::npos
                              ? std::string()
                              : request.substr(at + header.size(), end - at - header.size());
  const std::string accepted = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(accepted.data()), accepted.size(), digest);
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         crypto::base64_encode(crypto::ByteView(digest, sizeof digest)) + "\r\n\r\n";
}

std::string text_frame(std::string_view message) {
  std::string frame(1, '\x81');
  if (message.size() < 126) {
    frame += static_cast<char>(message.size());
  } else if (message.size() < 65536) {
    frame += '\x7e';
    frame += static_cast<char>(message.size() >> 8);
    frame += static_cast<char>(message.size() & 0xff);
  } else {
    frame += '\x7f';
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame += static_cast<char>((static_cast<std::uint64_t>(message.size()) >> shift) & 0xff);
    }
  }
  frame += message;
  return frame;
}

// The browser's side of one connection.
void serve(int listener, int mode, std::string_view input) {
  pollfd ready{listener, POLLIN, 0};
  if (poll(&ready, 1, 2000) <= 0) return;
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  const std::string request = read_some(fd, milliseconds(1000));
  if (mode == 2) {
    write_all(fd, input);
  } else {
    write_all(fd, handshake_answer(request));
    // The program's command first, so that an answer to it finds it waiting.
    (void)read_some(fd, milliseconds(50), 1);
    if (mode == 0) {
      write_all(fd, input);
    } else {
      for (std::string_view message : fuzz::pieces(input, 256)) write_all(fd, text_frame(message));
    }
  }
  shutdown(fd, SHUT_WR);
  (void)read_some(fd, milliseconds(0) + milliseconds(200));
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int port = 0;
  static const int listener = listening_socket(port);
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  const std::string_view input = fuzz::as_text(data + 1, size - 1);

  std::thread browser([&] { serve(listener, mode, input); });
  const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/devtools/browser/fuzz";
  if (auto connection = browser::DevToolsConnection::open(url, milliseconds(1000))) {
    int events = 0;
    (*connection)->listen([&events](const std::string&, const nlohmann::json&, const std::string&) {
      ++events;
    });
    const auto start = steady_clock::now();
    (void)(*connection)
        ->call("Browser.getVersion", nlohmann::json::object(), "", start + milliseconds(100));
    fuzz::check(steady_clock::now() - start < milliseconds(1000),
                "a command outlives its deadline");
    (void)(*connection)->is_open();
    (*connection)->close();
  }
  browser.join();
  return 0;
}
