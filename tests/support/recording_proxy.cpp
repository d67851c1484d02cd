/*
 * Runs an HTTP forward proxy: each request is noted, sent on to the host in its absolute target,
 * and answered with what that host replied. Handlers run on the server's threads while a test may
 * ask for the list of requests, so the list is shared under a mutex.
 */
#include "support/recording_proxy.h"

#include <httplib.h>
#include <strings.h>

#include <mutex>
#include <regex>

#include "support/local_server.h"

namespace quillet::testing_support {
namespace {

// Headers that belong to one connection, or that httplib fills in by itself, must not be copied to
// the other side; Content-Length, for one, is set again for the body sent there. The comparison
// ignores case, as HTTP header names do.
bool hop_by_hop(const std::string& name) {
  static const char* const kDropped[] = {"Host",
                                         "Connection",
                                         "Proxy-Connection",
                                         "Content-Length",
                                         "Proxy-Authorization",
                                         "Keep-Alive",
                                         "Transfer-Encoding",
                                         "REMOTE_ADDR",
                                         "REMOTE_PORT",
                                         "LOCAL_ADDR",
                                         "LOCAL_PORT"};
  for (const char* dropped : kDropped) {
    if (strcasecmp(name.c_str(), dropped) == 0) return true;
  }
  return false;
}

}  // namespace

struct RecordingProxy::Impl {
  httplib::Server server;
  mutable std::mutex mutex;
  std::vector<std::string> seen;
  // Declared last, so it would be destroyed before the server it refers to.
  std::unique_ptr<LocalServer> runner;

  void forward(const httplib::Request& req, httplib::Response& res) {
    {
      // Noted before the target is checked, so requests answered with 400 or 502 are in the list
      // too. The lock ends before the network call, so a slow upstream does not block requests().
      std::lock_guard lock(mutex);
      seen.push_back(req.method + " " + req.target);
    }
    static const std::regex absolute(R"(http://([^/:]+):(\d+)(/.*)?)");
    std::smatch match;
    if (!std::regex_match(req.target, match, absolute)) {
      res.status = 400;
      res.set_content("not an absolute http target", "text/plain");
      return;
    }
    httplib::Client upstream(match[1].str(), std::stoi(match[2].str()));
    upstream.set_read_timeout(30, 0);
    httplib::Headers headers;
    for (const auto& [name, value] : req.headers) {
      // The content type goes with the body below.
      if (!hop_by_hop(name) && strcasecmp(name.c_str(), "Content-Type") != 0) {
        headers.emplace(name, value);
      }
    }
    const std::string path = match[3].matched ? match[3].str() : "/";
    const std::string type = req.get_header_value("Content-Type");
    httplib::Result result = req.method == "POST"     ? upstream.Post(path, headers, req.body, type)
                             : req.method == "DELETE" ? upstream.Delete(path, headers)
                                                      : upstream.Get(path, headers);
    if (!result) {
      res.status = 502;
      res.set_content("upstream unreachable", "text/plain");
      return;
    }
    res.status = result->status;
    for (const auto& [name, value] : result->headers) {
      if (!hop_by_hop(name)) res.headers.emplace(name, value);
    }
    // Set directly, because the Content-Type has already come over with the headers.
    res.body = result->body;
  }
};

RecordingProxy::RecordingProxy() : impl_(std::make_unique<Impl>()) {
  route_every_request(impl_->server, [this](const httplib::Request& req, httplib::Response& res) {
    impl_->forward(req, res);
  });
  // Comes after the routes, because LocalServer starts serving at once.
  impl_->runner = std::make_unique<LocalServer>(impl_->server);
}

RecordingProxy::~RecordingProxy() {
  // Stops the server while impl_ is still whole, since running handlers use its mutex and list.
  impl_->runner.reset();
}

std::string RecordingProxy::url() const {
  return impl_->runner->url();
}

std::string RecordingProxy::host_port() const {
  return impl_->runner->host_port();
}

std::vector<std::string> RecordingProxy::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

}  // namespace quillet::testing_support
