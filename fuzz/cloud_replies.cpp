// The account and storage services' replies, served by a local server on
// this machine's loopback. The first two bytes give the reply's status
// (200 to 599), the rest its body. Each account call reads the reply as its
// record, and the storage client makes each of its requests against it.
// A download that succeeds gives the body exactly (for a status that has one); the session token
// never shows in an error.
#include <httplib.h>

#include <mutex>

#include "auth/account_client.h"
#include "fuzz_target.h"
#include "support/local_server.h"
#include "sync/sync_api_client.h"

namespace {

using namespace quillet;
using namespace std::chrono;

constexpr std::string_view kToken = "fuzz-session-token-1234";

struct Cloud {
  Cloud() : local(answering(server)) {
    settings.base_url = local.url();
    settings.anon_key = "anon";
    settings.account_timeout = seconds(1);
    settings.storage_timeout = seconds(1);
    settings.check_timeout = seconds(1);
  }

  // The server, answering every request with the reply set last; each reply
  // goes out at once rather than after the client's acknowledgement.
  httplib::Server& answering(httplib::Server& routed) {
    routed.set_tcp_nodelay(true);
    routed.set_keep_alive_max_count(1);
    testing_support::route_every_request(routed, [this](const auto&, auto& res) {
      std::lock_guard lock(mutex);
      res.status = status;
      res.set_content(body, "application/json");
    });
    return routed;
  }

  void answer(int with_status, std::string with_body) {
    std::lock_guard lock(mutex);
    status = with_status;
    body = std::move(with_body);
  }

  std::mutex mutex;
  int status = 200;
  std::string body;
  httplib::Server server;
  testing_support::LocalServer local;
  account::CloudSettings settings;
};

template <class R>
void account_reply(account::AccountClient& client, std::string_view function) {
  const auto sent = client.post(function, crypto::SecretBytes::from_text("{}"));
  if (!sent) return;
  (void)account::read_reply<R>(*sent);
  (void)account::reply_text(*sent);
}

void no_token(const core::Status& status) {
  if (!status) {
    fuzz::check(status.error().text().find(kToken) == std::string::npos,
                "an error shows the session token");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Cloud cloud;
  if (size < 2) return 0;
  const int status = 200 + (data[0] * 256 + data[1]) % 400;
  const std::string body(fuzz::as_text(data + 2, size - 2));
  cloud.answer(status, body);

  auto client = account::AccountClient::create(cloud.settings, std::nullopt);
  fuzz::check(client.ok(), "no account client");
  account_reply<account::LoginResponse>(*client, "auth-login");
  account_reply<account::VerifyResponse>(*client, "auth-verify");
  account_reply<account::SessionsResponse>(*client, "auth-sessions");

  auto storage = sync::SyncApiClient::create(cloud.settings, "user",
                                             crypto::SecretBytes::from_text(kToken), std::nullopt);
  fuzz::check(storage.ok(), "no storage client");
  (void)storage->check_connectivity();
  const auto downloaded = storage->download_file("snippets.json");
  if (downloaded) {
    // These statuses carry no body.
    const bool bodiless = status == 204 || status == 205 || status == 304;
    fuzz::check(bodiless || *downloaded == body, "a download differs from the reply");
  } else {
    no_token(downloaded.error());
  }
  no_token(storage->upload_file("snippets.json", "{}", "application/json"));
  no_token(storage->delete_file("snippets.json"));
  return 0;
}
