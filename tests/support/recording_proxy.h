// A plain HTTP forward proxy on 127.0.0.1 that notes every request it
// forwards ("POST http://127.0.0.1:PORT/path"), so a test can tell whether a
// client went through it. Only http targets; no CONNECT tunnels.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quillet::testing_support {

class RecordingProxy {
 public:
  RecordingProxy();
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  // "http://127.0.0.1:PORT".
  std::string url() const;
  // "127.0.0.1:PORT", a proxy address without a scheme.
  std::string host_port() const;
  // The method and absolute target of each forwarded request, in order.
  std::vector<std::string> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing_support
