// Runs an httplib server on 127.0.0.1, on a free port, in a thread of its
// own, from construction until destruction.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quillet::testing_support {

class LocalServer {
 public:
  // Binds `server` (whose routes are already set) and starts serving; the
  // server must outlive this object.
  explicit LocalServer(httplib::Server& server);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT".
  std::string host_port() const;
  // "http://127.0.0.1:PORT", or with https for a TLS server.
  std::string url(bool tls = false) const;

 private:
  httplib::Server& server_;
  int port_ = 0;
  std::thread thread_;
};

// Sends GET, POST and DELETE requests on every path to `handler`.
void route_every_request(httplib::Server& server,
                         std::function<void(const httplib::Request&, httplib::Response&)> handler);

}  // namespace quillet::testing_support
