/*
 * Connects in two phases on one io_context. open() first runs it on the caller's thread until the
 * connect and handshake are done, then hands it to a thread that runs the read loop and the queued
 * writes. send() and close() post their work to that thread, so the socket and the outbox need no
 * lock once it runs. Failures of either direction meet in end(), which calls the end handler at
 * most once.
 */
#include "support/websocket_client.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <thread>
#include <utility>

namespace quillet::testing_support {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A page's message may be as large as the bridge takes.
constexpr std::size_t max_message_bytes = 512 * 1024 * 1024;

struct Address {
  std::string host;
  std::string port;
  std::string target;
};

core::Result<Address> parse_address(std::string_view url) {
  constexpr std::string_view scheme = "ws://";
  if (url.substr(0, scheme.size()) != scheme) {
    return core::Error("Not a ws:// address: " + std::string(url));
  }
  std::string_view rest = url.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  Address address;
  address.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::size_t colon = authority.rfind(':');
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return core::Error("Bad host in " + std::string(url));
    address.host = std::string(authority.substr(1, close - 1));
    // The search starts at the bracket, so the colons inside an IPv6 host are not taken for the
    // one before the port.
    colon = authority.find(':', close);
  } else {
    address.host = std::string(authority.substr(0, colon));
  }
  address.port = colon == std::string_view::npos ? "80" : std::string(authority.substr(colon + 1));
  if (address.host.empty() || address.port.empty()) {
    return core::Error("Bad host in " + std::string(url));
  }
  return address;
}

class BeastWebSocket final : public WebSocket {
 public:
  explicit BeastWebSocket(Handlers handlers) : handlers_(std::move(handlers)), ws_(io_) {}
  ~BeastWebSocket() override { close(); }

  core::Status open(const Address& address, std::chrono::milliseconds timeout) {
    beast::error_code error;
    tcp::resolver resolver(io_);
    const auto endpoints = resolver.resolve(address.host, address.port, error);
    if (error) return core::Error(error.message());

    auto& stream = beast::get_lowest_layer(ws_);
    stream.expires_after(timeout);  // one limit for the connect and the handshake
    const std::string host = address.host + ":" + address.port;
    // The handlers capture locals by reference, which holds because io_.run() below returns only
    // after they have finished.
    stream.async_connect(endpoints, [&](beast::error_code connected, const tcp::endpoint&) {
      if (connected) {
        error = connected;
        return;
      }
      ws_.async_handshake(host, address.target,
                          [&](beast::error_code handshaken) { error = handshaken; });
    });
    io_.run();
    // run() has used up its work and left the context stopped; without a restart the thread's
    // run() would return at once.
    io_.restart();
    if (error) return core::Error(error.message());

    // The limit set for connecting would otherwise also end later reads and writes.
    stream.expires_never();
    ws_.read_message_max(max_message_bytes);
    ws_.text(true);
    // The first read is started before the thread, since run() returns as soon as it has nothing
    // pending.
    read_next();
    thread_ = std::thread([this] { io_.run(); });
    return {};
  }

  void send(std::string message) override {
    net::post(io_, [this, message = std::move(message)]() mutable {
      outbox_.push_back(std::move(message));
      // The message being written stays at the front, so a size of 1 means that no write is under
      // way. A second message makes the size 2 and is left to the completion handler, as Beast
      // allows one write at a time.
      if (outbox_.size() == 1) write_next();
    });
  }

  void close() override {
    // Set before the socket is closed, so that the read this aborts is not reported as the end of
    // the connection.
    closing_ = true;
    net::post(io_, [this] {
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
    });
    // After a first close() the thread is no longer joinable, so the destructor's call does not
    // join twice. The same check covers a failed open(), which never starts it.
    if (thread_.joinable()) thread_.join();
  }

 private:
  void read_next() {
    ws_.async_read(inbox_, [this](beast::error_code error, std::size_t) {
      if (error) {
        end(error);
        return;
      }
      std::string message = beast::buffers_to_string(inbox_.data());
      // Empties the buffer, as the next read would append its message to what is left.
      inbox_.consume(inbox_.size());
      if (handlers_.on_message) handlers_.on_message(std::move(message));
      read_next();
    });
  }

  void write_next() {
    // The buffer only points into the string, which must therefore stay in the deque until the
    // write completes; push_back leaves it in place.
    ws_.async_write(net::buffer(outbox_.front()), [this](beast::error_code error, std::size_t) {
      if (error) {
        end(error);
        beast::error_code ignored;
        // Closing the socket makes the pending read fail too, so the thread runs out of work;
        // ended_ keeps that second failure quiet.
        beast::get_lowest_layer(ws_).socket().close(ignored);
        return;
      }
      outbox_.pop_front();
      if (!outbox_.empty()) write_next();
    });
  }

  // Reports the first failure only, and none after close().
  void end(const beast::error_code& error) {
    if (ended_ || closing_) return;
    ended_ = true;
    if (handlers_.on_end) handlers_.on_end(error.message());
  }

  Handlers handlers_;
  // Declared before ws_, which is built on it and has to be destroyed first.
  net::io_context io_;
  beast::websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer inbox_;
  std::deque<std::string> outbox_;
  std::thread thread_;
  std::atomic<bool> closing_ = false;
  bool ended_ = false;  // on the connection's thread only
};

}  // namespace

core::Result<std::unique_ptr<WebSocket>> WebSocket::connect(std::string_view url,
                                                            std::chrono::milliseconds timeout,
                                                            Handlers handlers) {
  auto address = parse_address(url);
  if (!address) return address.error();
  auto socket = std::make_unique<BeastWebSocket>(std::move(handlers));
  if (auto opened = socket->open(*address, timeout); !opened) return opened.error();
  return std::unique_ptr<WebSocket>(std::move(socket));
}

}  // namespace quillet::testing_support
