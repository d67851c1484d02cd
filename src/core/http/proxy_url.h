// Proxy addresses as the user enters them in the proxy settings.
//
// An address names an http, https, socks4, socks4a, socks5 or socks5h proxy;
// one without a scheme ("host:3128") is an http proxy. A user name and
// password written inside the address ("http://user:secret@host:3128") are
// used by the proxy connection but never shown: log lines take
// `redacted_proxy_url`.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::http {

// The address with its scheme written out, ready for the client; the reason
// when it is not a usable proxy address.
core::Result<std::string> normalize_proxy_url(std::string_view url);

// The address as a log line shows it: without the user information before
// the host, its control characters escaped (core::escaped_for_log).
std::string redacted_proxy_url(std::string_view url);

}  // namespace quillet::http
