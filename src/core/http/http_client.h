// A small HTTP client (libcurl) for the cloud account, the sync and the update
// check.
//
// A `Client` keeps one connection cache and sends one request at a time; share
// it between threads freely, requests then wait for each other. It goes through
// the proxy it was given, or through none: proxies named by the environment
// (http_proxy, ALL_PROXY, NO_PROXY, ...) are never used. It follows no redirect
// (a 3xx reply is handed back as it came), keeps TLS certificate and host name
// verification on, speaks http and https only, and gives every request an
// overall time limit. Header values and bodies carry passwords and session
// tokens, so they are kept in wiped memory, and so are libcurl's own copies of
// the headers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret.h"
#include "core/result.h"

namespace quillet::http {

enum class Method { get, post, delete_ };

struct Header {
  std::string name;
  crypto::SecretBytes value;
};

Header header(std::string name, std::string_view value);

struct Request {
  Method method = Method::get;
  std::string url;
  std::vector<Header> headers;
  // Sent with POST only.
  crypto::SecretBytes body;
  // Replaces the client's time limit for this request.
  std::optional<std::chrono::milliseconds> timeout;
  // Told of each piece of the reply's body as it arrives: the body's length
  // when the reply gave one, and the piece's length (a download's progress).
  std::function<void(std::optional<std::uint64_t> total, std::size_t piece)> on_body_piece{};
  // The longest reply body to read: a reply that says or turns out to be
  // longer is not read on, and comes back with `body_too_large`.
  std::optional<std::uint64_t> max_body{};
};

struct Response {
  int status = 0;
  crypto::SecretBytes body;
  // Set when the reply's head arrived but its body could not be read whole
  // (the connection closed early, the time ran out): libcurl's text. `body`
  // then holds what arrived.
  std::optional<std::string> body_error;
  // The body was longer than the request's `max_body`; `body_error` is set
  // and `body` holds at most that many bytes.
  bool body_too_large = false;
  // The value of the reply's Date header, when it sent one.
  std::optional<std::string> date;
};

struct ClientOptions {
  // Connecting, sending and receiving the whole reply.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // The proxy every request goes through (see http/proxy_url.h); none for a
  // direct connection.
  std::optional<std::string> proxy_url;
};

class Client {
 public:
  // Errors: "Invalid proxy URL: " and the reason when the proxy address is not
  // usable; "Failed to create HTTP client: " and the reason.
  static core::Result<Client> create(const ClientOptions& options);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // Sends one request. An error (libcurl's text) when no reply head arrived:
  // no connection, a TLS or proxy failure, the time limit, or a header value
  // that holds a line break.
  core::Result<Response> send(const Request& request);

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::http
