#include "core/http/http_client.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "core/http/proxy_url.h"

namespace quillet::http {
namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl's copies of the header lines, wiped before they are freed.
class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    for (curl_slist* item = list_; item; item = item->next) {
      OPENSSL_cleanse(item->data, std::strlen(item->data));
    }
    curl_slist_free_all(list_);
  }

  bool add(const char* line) {
    curl_slist* grown = curl_slist_append(list_, line);
    if (!grown) return false;
    list_ = grown;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

bool has_line_break(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool names_header(const Header& h, std::string_view name) {
  if (h.name.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(h.name[i])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// What the callbacks collect while one request runs.
struct Transfer {
  crypto::SecretBytes body;
  std::optional<std::string> date;
  bool head_done = false;
  bool too_large = false;
  CURL* handle = nullptr;
  const Request* request = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (const auto& max = transfer->request->max_body) {
    curl_off_t length = -1;
    curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if ((length >= 0 && static_cast<std::uint64_t>(length) > *max) ||
        transfer->body.size() + size * count > *max) {
      // Returning less than given ends the transfer.
      transfer->too_large = true;
      return 0;
    }
  }
  transfer->body.append(
      crypto::ByteView(reinterpret_cast<const std::uint8_t*>(data), size * count));
  if (transfer->request->on_body_piece) {
    curl_off_t length = -1;
    curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer->request->on_body_piece(
        length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                    : std::nullopt,
        size * count);
  }
  return size * count;
}

// The head ends with an empty line; an interim 1xx head is followed by
// another one.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->head_done = false;
    transfer->date.reset();
  }
  if (line == "\r\n" || line == "\n") transfer->head_done = true;
  constexpr std::string_view kDate = "date:";
  if (line.size() > kDate.size() && strncasecmp(line.data(), kDate.data(), kDate.size()) == 0) {
    std::string_view value = line.substr(kDate.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    transfer->date = std::string(value);
  }
  return size * count;
}

}  // namespace

Header header(std::string name, std::string_view value) {
  return Header{std::move(name), crypto::SecretBytes::from_text(value)};
}

struct Client::Impl {
  std::mutex mutex;
  CURL* handle = nullptr;
  ClientOptions options;

  ~Impl() {
    if (handle) curl_easy_cleanup(handle);
  }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

core::Result<Client> Client::create(const ClientOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (options.proxy_url) {
    auto proxy = normalize_proxy_url(*options.proxy_url);
    if (!proxy) return proxy.error().prefixed("Invalid proxy URL: ");
    impl->options.proxy_url = std::move(*proxy);
  }
  global_init();
  impl->handle = curl_easy_init();
  if (!impl->handle) return core::Error("Failed to create HTTP client: libcurl could not start");
  return Client(std::move(impl));
}

core::Result<Response> Client::send(const Request& request) {
  std::lock_guard lock(impl_->mutex);
  CURL* h = impl_->handle;
  // A reset drops the options of the last request; the connection cache stays.
  curl_easy_reset(h);

  HeaderList headers;
  bool has_content_type = false;
  for (const auto& field : request.headers) {
    if (has_line_break(field.name) || has_line_break(field.value.text())) {
      return core::Error("Invalid value in header " + field.name);
    }
    has_content_type = has_content_type || names_header(field, "Content-Type");
    // "Name;" is libcurl's way to send a header with an empty value.
    crypto::SecretBytes line;
    line.append(crypto::bytes_of(field.name));
    line.append(crypto::bytes_of(field.value.empty() ? std::string_view(";") : ": "));
    line.append(field.value.bytes());
    line.append(crypto::bytes_of(std::string_view("\0", 1)));
    if (!headers.add(reinterpret_cast<const char*>(line.data()))) {
      return core::Error("out of memory");
    }
  }
  // libcurl would add a form content type to a POST and ask for
  // "100 Continue" before a large body; neither is wanted.
  if (!has_content_type && !headers.add("Content-Type:")) return core::Error("out of memory");
  if (!headers.add("Expect:")) return core::Error("out of memory");

  char error[CURL_ERROR_SIZE] = {};
  Transfer transfer;
  transfer.request = &request;
  transfer.handle = h;
  const auto timeout = request.timeout.value_or(impl_->options.timeout);
  const std::string proxy = impl_->options.proxy_url.value_or("");

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  // Set even when empty: an unset option would let the environment decide.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  switch (request.method) {
    case Method::get:
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
      break;
    case Method::post:
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(
          h, CURLOPT_POSTFIELDS,
          request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      break;
    case Method::delete_:
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
  }

  const CURLcode code = curl_easy_perform(h);
  // The options point into this frame; none may outlive it.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

  const std::string reason = error[0] ? std::string(error) : curl_easy_strerror(code);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK && !(transfer.head_done && status >= 200)) return core::Error(reason);

  Response response;
  response.status = static_cast<int>(status);
  response.body = std::move(transfer.body);
  if (code != CURLE_OK) response.body_error = reason;
  response.body_too_large = transfer.too_large;
  response.date = std::move(transfer.date);
  return response;
}

}  // namespace quillet::http
