// The HTTP client of one account command and the calls it makes.
//
// Every call is a POST to <base URL>/functions/v1/<function> with the
// headers "apikey" (the service's public key), "Authorization" ("Bearer " and
// the same key) and "Content-Type" (application/json), and a request record
// as its body; the session token travels in the body only. A command builds
// its own client and drops it at its end.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "auth/account_records.h"
#include "auth/cloud_settings.h"
#include "core/http/http_client.h"
#include "core/read_errors.h"
#include "core/result.h"

namespace quillet::account {

class AccountClient {
 public:
  // A client with the account's time limit, going through `proxy_url` when
  // given; that is logged as "[Auth] Using proxy: " and the address without
  // its user information. Errors: kNoCloudService without a service address,
  // "Invalid proxy URL: ", "Failed to create HTTP client: ".
  static core::Result<AccountClient> create(const CloudSettings& cloud,
                                            const std::optional<std::string>& proxy_url);

  // Sends `body` to the function; the HTTP client's error text when no reply
  // came.
  core::Result<http::Response> post(std::string_view function, const crypto::SecretBytes& body);

 private:
  AccountClient(const CloudSettings& cloud, http::Client client);

  std::string base_url_;
  std::string anon_key_;
  http::Client client_;
};

// The reply body read as record R: the reader's error, or the client's when
// the body could not be read whole. The reader's error quotes none of the
// body, which may carry a session token.
template <class R>
core::Result<R> read_reply(const http::Response& response) {
  if (response.body_error) return core::Error(*response.body_error);
  auto record = core::parse_record<R>(response.body.text());
  if (!record) return core::json::without_read_text(record.error());
  return record;
}

// The longest part of a reply body that an error text or a log line quotes.
inline constexpr std::size_t kReplyExcerptBytes = 200;

// A text the request sent (a password, a session token, a device
// fingerprint), and what stands for it where a reply quotes it.
struct SentText {
  std::string_view text;
  std::string_view label;
};

// The text with every copy of each sent text (when not empty) masked by its
// label: a reply that echoes the request shows none of it.
std::string mask_sent(std::string text, std::initializer_list<SentText> sent);

// The reply body as text for an error text or a log line: its first
// kReplyExcerptBytes bytes (cut at a character's boundary and followed by
// "..." when longer); empty when it could not be read whole or is not UTF-8.
// The sent texts are masked in the whole body before it is cut, so that no
// piece of them survives the cut.
std::string reply_text(const http::Response& response, std::initializer_list<SentText> sent);
// The same with `secret` masked as "[session token]".
std::string reply_text(const http::Response& response, std::string_view secret = {});

}  // namespace quillet::account
