// A fake of the cloud service on 127.0.0.1, for tests: the account functions
// (auth-login, auth-verify, auth-logout, auth-sessions) and the storage
// function (sync-storage with the actions check, download, upload, delete),
// under "/functions/v1/" as the real service has them.
//
// It holds users, their device sessions (one per device fingerprint) and
// their files, and checks every request as strictly as the protocol states
// it: the apikey and Authorization headers, the content type, the body's keys
// in order and compact form, the session token and that the storage
// request's x-user-id is the token's user. A request that breaks the protocol
// is answered 400 (403 for a user id that is not the token's) and noted in
// violations(); tests expect that list empty.
//
// Faults are injected per function, per storage action or per storage action
// and path: a fixed status and body in place of the normal answer, the normal
// answer cut short, another stored file in place of the one asked for, an
// upload stored with other bytes than it carried, a delay or a hold before
// answering (a held upload is stored when it is released, however late), or
// a connection closed right after the reply's head. Every answer carries a
// Date header from the fake's own clock, which a test may set off from the
// machine's. Tests put files in place, the cloud layout of version 1 (one
// folder per profile) among them.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::testing_support {

class FakeCloud {
 public:
  // The public key the fake expects in the apikey and Authorization headers.
  static constexpr std::string_view kAnonKey = "fake-anon-key.for-tests.only";

  struct Session {
    std::string id;
    std::string token;
    std::string user_id;
    std::string device_fingerprint;
    std::optional<std::string> device_name;
    std::string created_at;
    std::string last_verified;
  };

  struct Fault {
    // When either is set, the fake answers with them (status 200 and an empty
    // body by default) instead of doing the request.
    std::optional<int> status;
    std::optional<std::string> body;
    // Sent with that answer, e.g. a Location for a redirect.
    std::vector<std::pair<std::string, std::string>> headers;
    // Waited before the answer; ends early when the fake stops.
    std::chrono::milliseconds delay{0};
    // Waits for release() before the answer (after the request was noted in
    // calls()), so a test can act while a request is on its way.
    bool hold = false;
    // Answers 200 with a chunked body and closes the connection before the
    // first chunk.
    bool drop = false;
    // The normal answer with this many of its last bytes left out, sent as a
    // whole reply (its length says it is complete).
    std::optional<std::size_t> cut;
    // A download answered 200 with the user's stored file of this path, a
    // file other than the one asked for.
    std::optional<std::string> foreign_path;
    // An upload stored with these bytes in place of its body (and answered
    // as a normal upload).
    std::optional<std::string> stored;
    // How many requests the fault serves before it is gone; none for all.
    std::optional<int> times;

    static Fault reply(int status, std::string body = {}) {
      Fault f;
      f.status = status;
      f.body = std::move(body);
      return f;
    }
    static Fault delayed(std::chrono::milliseconds delay) {
      Fault f;
      f.delay = delay;
      return f;
    }
    static Fault held(Fault then) {
      then.hold = true;
      return then;
    }
    static Fault dropped() {
      Fault f;
      f.drop = true;
      return f;
    }
    static Fault cut_short(std::size_t dropped_bytes) {
      Fault f;
      f.cut = dropped_bytes;
      return f;
    }
    static Fault stored_as(std::string bytes) {
      Fault f;
      f.stored = std::move(bytes);
      return f;
    }
    static Fault foreign(std::string path) {
      Fault f;
      f.foreign_path = std::move(path);
      return f;
    }
    Fault& only(int requests) {
      times = requests;
      return *this;
    }
  };

  // What a fault applies to.
  struct Target {
    static Target function(std::string name) { return Target{std::move(name)}; }
    static Target storage(std::string action, std::optional<std::string> path = std::nullopt) {
      std::string key = "sync-storage " + action;
      if (path) key += " " + *path;
      return Target{std::move(key)};
    }
    std::string key;
  };

  // One request as it arrived.
  struct Call {
    std::string function;
    std::string method;
    std::string target;
    std::string action;
    std::string path;
    std::multimap<std::string, std::string> headers;
    std::string body;
    int status = 0;
    // The length of the answer's body.
    std::size_t answer_bytes = 0;
  };

  FakeCloud();
  ~FakeCloud();
  FakeCloud(const FakeCloud&) = delete;
  FakeCloud& operator=(const FakeCloud&) = delete;

  // "http://127.0.0.1:PORT", the value for the program's cloud base URL.
  std::string base_url() const;

  // Accounts.
  void add_user(std::string user_id, std::string email, std::string password);
  // Logins beyond this many devices of one user are refused unless forced;
  // a forced one ends the user's oldest other session.
  void set_device_limit(std::size_t devices);
  // Opens a session as a login would; returns its token.
  std::string open_session(const std::string& user_id, const std::string& device_fingerprint,
                           std::optional<std::string> device_name = std::nullopt);
  void end_session(const std::string& token);
  std::vector<Session> sessions() const;
  // Every token the fake ever gave out, for tests that look for leaks.
  std::vector<std::string> issued_tokens() const;

  // Files per user, by cloud path.
  void put_file(const std::string& user_id, const std::string& path, std::string bytes);
  std::optional<std::string> file(const std::string& user_id, const std::string& path) const;
  std::vector<std::string> file_paths(const std::string& user_id) const;
  // The cloud store of version 1: each profile's files under
  // "<profile>/<file>", and sync_metadata.json of version 1 listing the
  // profiles.
  using ProfileFiles = std::map<std::string, std::string>;
  void put_v1_layout(const std::string& user_id,
                     const std::map<std::string, ProfileFiles>& profiles);

  void inject(const Target& target, Fault fault);
  void clear_faults();
  // Lets the requests held by a fault go on.
  void release();
  // The number of requests a fault holds now.
  int held() const;
  // The fake's clock: the machine's, moved by this much (its Date headers).
  void set_clock_offset(std::chrono::seconds offset);

  // Requests are noted as they arrive; `status` is filled in once answered.
  std::vector<Call> calls() const;
  std::vector<Call> calls_of(std::string_view function) const;
  std::vector<std::string> violations() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing_support
