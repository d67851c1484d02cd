/*
 * Builds the client, posts the account calls, and turns replies into text for errors and logs. The
 * client copies the address and key, so it does not depend on the CloudSettings it was made from.
 * reply_text keeps a fixed order, the UTF-8 check, then masking, then the cut, because the cut
 * counts on whole characters.
 */
#include "auth/account_client.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "core/http/proxy_url.h"
#include "core/json_text_writer.h"
#include "core/log.h"
#include "core/utf8.h"

namespace quillet::account {

crypto::SecretBytes compact_body(const nlohmann::ordered_json& json) {
  auto text = core::to_compact(json);
  if (!text) return {};
  auto body = crypto::SecretBytes::from_text(*text);
  // The plain string may hold a password or token, so it is wiped once the body has its copy.
  OPENSSL_cleanse(text->data(), text->size());
  return body;
}

core::Result<AccountClient> AccountClient::create(const CloudSettings& cloud,
                                                  const std::optional<std::string>& proxy_url) {
  if (cloud.base_url.empty()) return core::Error(std::string(kNoCloudService));
  http::ClientOptions options;
  options.timeout = cloud.account_timeout;
  if (proxy_url) {
    core::log_err(core::LogTag::auth,
                  fmt::format("Using proxy: {}", http::redacted_proxy_url(*proxy_url)));
    options.proxy_url = proxy_url;
  }
  auto client = http::Client::create(options);
  if (!client) return client.error();
  return AccountClient(cloud, std::move(*client));
}

AccountClient::AccountClient(const CloudSettings& cloud, http::Client client)
    : base_url_(cloud.base_url), anon_key_(cloud.anon_key), client_(std::move(client)) {}

core::Result<http::Response> AccountClient::post(std::string_view function,
                                                 const crypto::SecretBytes& body) {
  http::Request request;
  request.method = http::Method::post;
  request.url = base_url_ + "/functions/v1/" + std::string(function);
  request.headers = {http::header("apikey", anon_key_),
                     http::header("Authorization", "Bearer " + anon_key_),
                     http::header("Content-Type", "application/json")};
  request.body = body;
  return client_.send(request);
}

namespace {

// `secret` must not be empty: an empty one is found at every position and the loop would not end.
// The search goes on after the label, so a label that contains the secret is not masked again.
void mask(std::string& text, std::string_view secret, std::string_view label) {
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + label.size())) {
    text.replace(at, secret.size(), label);
  }
}

}  // namespace

std::string mask_sent(std::string text, std::initializer_list<SentText> sent) {
  for (const SentText& secret : sent) {
    if (secret.text.empty()) continue;
    // A reply that echoes the request body quotes the text as the body's
    // writer escaped it (a quote, a backslash, a control character).
    std::string quoted;
    quoted.reserve(secret.text.size() * 6 + 2);  // room enough: no copy left behind
    core::json::TextWriter<std::string> writer(quoted, false);
    writer.string(secret.text);
    if (!writer.failed() && quoted.size() >= 2) {
      const std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
      if (escaped != secret.text) mask(text, escaped, secret.label);
    }
    mask(text, secret.text, secret.label);
    OPENSSL_cleanse(quoted.data(), quoted.size());
  }
  return text;
}

std::string reply_text(const http::Response& response, std::initializer_list<SentText> sent) {
  if (response.body_error || !core::is_valid_utf8(response.body.text())) return {};
  const std::string masked = mask_sent(std::string(response.body.text()), sent);
  const std::string_view body = masked;
  if (body.size() <= kReplyExcerptBytes) return std::string(body);
  // body[end] is the first byte left out; while it is a continuation byte the cut moves back. A
  // two-byte character at 199 and 200 moves it to 199, dropping the character whole.
  std::size_t end = kReplyExcerptBytes;
  while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) --end;
  return std::string(body.substr(0, end)) + "...";
}

std::string reply_text(const http::Response& response, std::string_view secret) {
  return reply_text(response, {SentText{secret, "[session token]"}});
}

}  // namespace quillet::account
