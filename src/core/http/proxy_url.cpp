#include "core/http/proxy_url.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "core/log.h"

namespace quillet::http {
namespace {

constexpr std::array<std::string_view, 6> kSchemes{"http",    "https",  "socks4",
                                                   "socks4a", "socks5", "socks5h"};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

}  // namespace

core::Result<std::string> normalize_proxy_url(std::string_view url) {
  std::string full;
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) {
    full = "http://" + std::string(url);
  } else {
    const std::string scheme = lower(url.substr(0, separator));
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end()) {
      return core::Error(fmt::format("unsupported proxy scheme `{}`", url.substr(0, separator)));
    }
    full = std::string(url);
  }
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return core::Error("out of memory");
  const CURLUcode code =
      curl_url_set(parsed.get(), CURLUPART_URL, full.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return core::Error(curl_url_strerror(code));
  char* host = nullptr;
  const bool has_host =
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
  curl_free(host);
  if (!has_host) return core::Error("No host part in the URL");
  return full;
}

std::string redacted_proxy_url(std::string_view url) {
  const auto separator = url.find("://");
  const std::size_t start = separator == std::string_view::npos ? 0 : separator + 3;
  const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const auto at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return core::escaped_for_log(url);
  std::string out(url.substr(0, start));
  out += url.substr(start + at + 1);
  return core::escaped_for_log(out);
}

}  // namespace quillet::http
