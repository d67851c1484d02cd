/*
 * Asks the service about the sessions of the signed-in account. Both public methods go through
 * call_sessions, which differs between them only in the action word and turns each kind of failure
 * into its own error text.
 */
#include <fmt/format.h>

#include "auth/account.h"
#include "auth/account_client.h"
#include "core/http/status_text.h"

namespace quillet::account {

core::Result<SessionsResponse> Account::call_sessions(std::string_view action) {
  // Without a token the call ends here, before a client is made or anything is sent.
  auto token = services_.login.current_session_token();
  if (!token) return core::Error("Not logged in");
  const std::string fingerprint = services_.login.current_device_fingerprint(services_.identity);
  auto http = client();
  if (!http) return http.error();
  auto sent = http->post("auth-sessions",
                         request_body(SessionsRequest{*token, fingerprint, std::string(action)}));
  if (!sent) return sent.error().prefixed("Network error: ");
  if (!http::is_success(sent->status)) {
    return core::Error(fmt::format("Server error: {}", http::status_text(sent->status)));
  }
  auto reply = read_reply<SessionsResponse>(*sent);
  if (!reply) return reply.error().prefixed("Failed to parse response: ");
  // A success status can still carry a refusal. Its message comes from the service and may echo
  // the request, so the token and fingerprint are masked before it becomes an error text.
  if (!reply->success) {
    return core::Error(
        mask_sent(reply->message.value_or("Unknown error"),
                  {{token->text(), "[session token]"}, {fingerprint, "[device fingerprint]"}}));
  }
  return std::move(*reply);
}

core::Result<std::vector<DeviceSession>> Account::auth_list_sessions() {
  auto reply = call_sessions("list");
  if (!reply) return reply.error();
  // A reply without a session list counts as an empty list, not as an error.
  return std::move(reply->sessions).value_or(std::vector<DeviceSession>());
}

core::Status Account::auth_clear_other_sessions() {
  auto reply = call_sessions("clear_others");
  if (!reply) return reply.error();
  return {};
}

}  // namespace quillet::account
