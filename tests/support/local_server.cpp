/*
 * Serves a caller's httplib server from a background thread: the constructor returns once the
 * server is running, and the destructor stops it and then joins the thread.
 */
#include "support/local_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace quillet::testing_support {

LocalServer::LocalServer(httplib::Server& server) : server_(server) {
  // Binding happens on the calling thread, so the port is known, and a failure can be thrown,
  // before the thread exists.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a local port");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalServer::~LocalServer() {
  server_.stop();
  thread_.join();
}

std::string LocalServer::host_port() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string LocalServer::url(bool tls) const {
  return std::string(tls ? "https://" : "http://") + host_port();
}

void route_every_request(httplib::Server& server,
                         std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Delete(".*", handler);
}

}  // namespace quillet::testing_support
