/*
 * Answers HTTP requests from state in memory, with one handler that each request to the server
 * passes through. The handler notes the request, takes a matching fault, waits if that fault says
 * so, and then either sends a prepared reply or passes the request to the account or storage
 * branch, which checks its form before touching users, sessions or files. The public methods
 * change and read the same state from the test's thread, so both sides take one mutex. Waiting
 * requests give that mutex up and are woken by a condition variable, on release or at shutdown. A
 * request of the wrong form is noted as a violation, while an ordinary refusal, such as a wrong
 * password or an ended session, is only answered.
 */
#include "support/fake_cloud.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <variant>

#include "core/http/http_date.h"
#include "core/json_parse.h"
#include "core/json_value.h"
#include "core/rfc3339.h"
#include "support/local_server.h"

namespace quillet::testing_support {
namespace {

using core::json::Kind;
using Json = nlohmann::ordered_json;

// Stripped from the path to get the function's name, and put back in front of it when the raw
// target is compared.
constexpr std::string_view kFunctionsPrefix = "/functions/v1/";

// Reads the machine's clock without the clock offset, so the times kept in sessions do not move
// when a test shifts the Date header.
std::string now_text() {
  return core::to_rfc3339(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

// The generator is shared by all fakes in the process, and each fake locks only its own mutex, so
// this function needs a lock of its own.
std::string random_hex(std::size_t digits) {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::lock_guard lock(mutex);
  std::string out;
  for (std::size_t i = 0; i < digits; ++i) out += kHex[engine() % 16];
  return out;
}

// The path as the protocol encodes it in the query: unreserved bytes as they
// are, every other byte as %XX with upper-case digits.
std::string encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Taking the bytes as unsigned keeps those above 0x7f from turning negative, which isalnum does
  // not accept and which would index outside kHex. As an example, "/" is 0x2F and becomes "%2F",
  // so "a/b c" gives "a%2Fb%20c".
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

// One key that a request body may have. The position in the list passed to read_body is part of
// the rule, and a key that is not required may be left out but not moved.
struct KeySpec {
  std::string_view key;
  Kind kind;
  bool required = true;
};

// Checks a request body: one compact JSON object whose keys are the given
// ones, in that order, each once and of its kind. The parsed object, or what
// is wrong.
std::variant<core::json::Value, std::string> read_body(const std::string& body,
                                                       std::initializer_list<KeySpec> keys) {
  auto parsed = core::json::parse(body);
  if (!parsed) return "body is not JSON: " + parsed.error().text();
  if (parsed->kind() != Kind::object) return std::string("body is not an object");
  // Walks the members and the expected keys side by side, and the expected position only moves
  // forward. With email and password expected, a body that starts with password stops at "missing
  // or misplaced key email". A second email stops too, because the position has already moved on
  // to password.
  auto spec = keys.begin();
  for (const auto& member : parsed->members()) {
    while (spec != keys.end() && spec->key != member.key) {
      if (spec->required) return "missing or misplaced key " + std::string(spec->key);
      ++spec;
    }
    // Reached when the expected keys ran out before this member matched one, as happens with an
    // extra key at the end.
    if (spec == keys.end()) return "unexpected, repeated or misplaced key " + member.key;
    if (member.value.kind() != spec->kind) return "wrong type of key " + member.key;
    ++spec;
  }
  // The members have ended. What is left of the expected keys may only be optional ones, such as
  // "force" in a plain login.
  for (; spec != keys.end(); ++spec) {
    if (spec->required) return "missing key " + std::string(spec->key);
  }
  // The ordered form keeps the members in the order they arrived in, so writing it out again gives
  // the same bytes only for a compact body. A body like {"a": 1} comes back as {"a":1} and is
  // refused for its space.
  if (core::json::to_ordered_json(*parsed).dump() != body) {
    return std::string("body is not compact JSON");
  }
  return std::move(*parsed);
}

// Only for keys that read_body has already accepted as required strings, because the result of
// find is used without a test for a missing key.
const std::string& text_of(const core::json::Value& object, std::string_view key) {
  return object.find(key)->as_string();
}

}  // namespace

// The state behind the fake and the code that answers from it. The methods from open to storage
// expect the caller to hold the mutex; handle takes it itself.
struct FakeCloud::Impl {
  struct User {
    std::string email;
    std::string password;
  };
  struct Answer {
    int status = 200;
    std::string body;
  };

  httplib::Server server;
  // Declared after the server it was given, so it is also destroyed before it.
  std::unique_ptr<LocalServer> runner;

  // Guards the members below it. A handler holds it from noting the request until the reply is
  // filled in, except while it waits on stopping_signal.
  mutable std::mutex mutex;
  // Wakes delayed and held requests.
  std::condition_variable stopping_signal;
  bool stopping = false;
  // A counter and not a flag: a held request waits for a value other than the one it saw, so one
  // release frees those waiting now and leaves later ones held.
  int releases = 0;
  int holding = 0;
  std::chrono::seconds clock_offset{0};
  std::map<std::string, User> users;
  std::size_t device_limit = 100;
  // In the order they were opened, because open appends and erasing keeps the order. The login
  // relies on this to find the oldest session at the front.
  std::vector<Session> sessions;
  // Tokens stay here after their session has ended.
  std::vector<std::string> issued;
  // User id, then cloud path, then the file's bytes.
  std::map<std::string, std::map<std::string, std::string>> files;
  // Keyed by the text a Target builds, which must match the keys that handle looks up.
  std::map<std::string, Fault> faults;
  std::vector<Call> calls;
  std::vector<std::string> violations;

  // Session handling; the mutex is held.
  Session& open(const std::string& user_id, const std::string& fingerprint,
                std::optional<std::string> name) {
    // A new session takes the place of the one this user had on the same device, so the older
    // token stops working.
    std::erase_if(sessions, [&](const Session& s) {
      return s.user_id == user_id && s.device_fingerprint == fingerprint;
    });
    // The fields are filled by position and must follow the order of their declaration in Session.
    // The id has the 8-4-4-4-12 shape of a version 4 UUID, with the fixed "4" and "a" at the start
    // of its third and fourth groups.
    Session s{random_hex(8) + "-" + random_hex(4) + "-4" + random_hex(3) + "-a" + random_hex(3) +
                  "-" + random_hex(12),
              "tok_" + random_hex(40),
              user_id,
              fingerprint,
              std::move(name),
              now_text(),
              now_text()};
    // Noted before the session is moved into the list, which would leave its token unspecified.
    issued.push_back(s.token);
    sessions.push_back(std::move(s));
    return sessions.back();
  }
  // The pointer leads into the session list and is good only until a session is added or erased.
  Session* session_of(const std::string& token) {
    auto it = std::find_if(sessions.begin(), sessions.end(),
                           [&](const Session& s) { return s.token == token; });
    return it == sessions.end() ? nullptr : &*it;
  }
  // Tries the keys in the order given and takes the first that has a fault, so callers list the
  // narrowest key first. The count goes down here, before any wait, so a request that is still
  // held has already used up its turn.
  std::optional<Fault> take_fault(std::initializer_list<std::string> keys) {
    for (const auto& key : keys) {
      auto it = faults.find(key);
      if (it == faults.end()) continue;
      // Copied because the entry may be erased on the next line. With times at 2, the first
      // request leaves 1 and the second leaves 0, which removes the fault; without times it stays
      // until it is replaced or cleared.
      Fault fault = it->second;
      if (it->second.times && --*it->second.times <= 0) faults.erase(it);
      return fault;
    }
    return std::nullopt;
  }
  // Notes what was wrong and builds the error reply from the same text, so a test sees in
  // violations() what the client was told.
  Answer violation(std::string what, int status = 400) {
    violations.push_back(what);
    return Answer{status, Json{{"error", what}}.dump()};
  }

  // Header checks shared by every function; none when they pass.
  std::optional<Answer> check_keys(const httplib::Request& req) {
    // The count is tested as well as the value, because reading a repeated header by name gives
    // only one of its values.
    if (req.get_header_value_count("apikey") != 1 || req.get_header_value("apikey") != kAnonKey) {
      return violation("missing or wrong apikey header");
    }
    if (req.get_header_value_count("Authorization") != 1 ||
        req.get_header_value("Authorization") != "Bearer " + std::string(kAnonKey)) {
      return violation("missing or wrong Authorization header");
    }
    return std::nullopt;
  }

  // The checks run from the outside in and stop at the first failure, so one bad request adds one
  // violation.
  Answer account(const std::string& function, const httplib::Request& req) {
    if (req.method != "POST") return violation(function + " takes POST only", 405);
    if (auto bad = check_keys(req)) return *bad;
    if (req.get_header_value_count("Content-Type") != 1 ||
        req.get_header_value("Content-Type") != "application/json") {
      return violation("missing, repeated or wrong Content-Type header");
    }
    if (req.has_header("x-session-token")) return violation("session token in a header");
    // The raw target is compared, so a query string after the function's name is refused too.
    if (req.target != std::string(kFunctionsPrefix) + function) {
      return violation("unexpected target " + req.target);
    }
    if (function == "auth-login") return login(req.body);
    if (function == "auth-verify" || function == "auth-logout") {
      return session_call(function, req.body);
    }
    if (function == "auth-sessions") return device_sessions(req.body);
    return Answer{404, Json{{"error", "no such function"}}.dump()};
  }

  Answer login(const std::string& body) {
    auto read = read_body(body, {{"email", Kind::string},
                                 {"password", Kind::string},
                                 {"device_fingerprint", Kind::string},
                                 {"device_name", Kind::string},
                                 {"force", Kind::boolean, false}});
    if (auto* what = std::get_if<std::string>(&read)) return violation("auth-login: " + *what);
    const auto& request = std::get<core::json::Value>(read);
    // The one optional key; leaving it out means the same as false.
    const auto* force_key = request.find("force");
    const bool force = force_key && force_key->as_bool();
    const std::string& fingerprint = text_of(request, "device_fingerprint");
    auto user = std::find_if(users.begin(), users.end(), [&](const auto& entry) {
      return entry.second.email == text_of(request, "email");
    });
    // An unknown email and a wrong password get the same reply, with status 200 and success false.
    // This is a normal outcome of the protocol and not a violation.
    if (user == users.end() || user->second.password != text_of(request, "password")) {
      return Answer{200, Json{{"success", false}, {"message", "Invalid email or password"}}.dump()};
    }
    const std::string& user_id = user->first;
    std::vector<Session*> others;
    for (auto& s : sessions) {
      // The session on the device that is logging in is not counted, since open will replace it.
      // Signing in again on a known device therefore adds nothing to the number of sessions.
      if (s.user_id == user_id && s.device_fingerprint != fingerprint) others.push_back(&s);
    }
    // With a limit of 2 and sessions on two other devices, a plain login is refused. A forced one
    // ends the first of the two, and the new session brings the number back to 2.
    if (others.size() >= device_limit) {
      if (!force) {
        return Answer{200, Json{{"success", false},
                                {"message",
                                 "Device limit reached. Sign in again to end the "
                                 "session of your oldest device."}}
                               .dump()};
      }
      // A copy, because erasing shifts the sessions in the list and would change the token behind
      // the pointer while it is still being compared.
      const std::string oldest = others.front()->token;
      std::erase_if(sessions, [&](const Session& s) { return s.token == oldest; });
    }
    const Session& s = open(user_id, fingerprint, text_of(request, "device_name"));
    return Answer{200, Json{{"success", true},
                            {"message", "Login successful"},
                            {"user_id", user_id},
                            {"email", user->second.email},
                            {"session_token", s.token}}
                           .dump()};
  }

  // The session named by a body of token and fingerprint, or none.
  Session* session_in(const core::json::Value& request) {
    Session* s = session_of(text_of(request, "session_token"));
    // A valid token sent with another device's fingerprint counts as no session at all.
    if (!s || s->device_fingerprint != text_of(request, "device_fingerprint")) return nullptr;
    return s;
  }

  // auth-verify and auth-logout, whose bodies name a session.
  Answer session_call(const std::string& function, const std::string& body) {
    auto read =
        read_body(body, {{"session_token", Kind::string}, {"device_fingerprint", Kind::string}});
    if (auto* what = std::get_if<std::string>(&read)) return violation(function + ": " + *what);
    Session* s = session_in(std::get<core::json::Value>(read));
    const bool verifying = function == "auth-verify";
    // An ended or unknown session is something a client must cope with, so it gets a 401 and no
    // violation.
    if (!s) {
      return Answer{
          401,
          Json{{verifying ? "valid" : "success", false}, {"message", "Invalid session"}}.dump()};
    }
    if (verifying) {
      s->last_verified = now_text();
      return Answer{200, Json{{"valid", true}, {"message", nullptr}}.dump()};
    }
    // Copied before the erase, which moves the sessions that s points into.
    const std::string token = s->token;
    std::erase_if(sessions, [&](const Session& other) { return other.token == token; });
    return Answer{200, Json{{"success", true}, {"message", "Logged out"}}.dump()};
  }

  Answer device_sessions(const std::string& body) {
    auto read = read_body(body, {{"session_token", Kind::string},
                                 {"device_fingerprint", Kind::string},
                                 {"action", Kind::string}});
    if (auto* what = std::get_if<std::string>(&read)) return violation("auth-sessions: " + *what);
    const auto& request = std::get<core::json::Value>(read);
    const std::string& action = text_of(request, "action");
    if (action != "list" && action != "clear_others") {
      return violation("auth-sessions: unknown action " + action);
    }
    Session* current = session_in(request);
    if (!current) {
      return Answer{401, Json{{"success", false}, {"message", "Invalid session"}}.dump()};
    }
    // Both are copied because clear_others erases from the list that current points into.
    const std::string user_id = current->user_id;
    const std::string token = current->token;
    if (action == "clear_others") {
      std::erase_if(sessions,
                    [&](const Session& s) { return s.user_id == user_id && s.token != token; });
      return Answer{200, Json{{"success", true}, {"message", "Other sessions ended"}}.dump()};
    }
    Json list = Json::array();
    for (const auto& s : sessions) {
      if (s.user_id != user_id) continue;
      list.push_back(Json{{"id", s.id},
                          {"device_fingerprint", s.device_fingerprint},
                          {"device_name", s.device_name ? Json(*s.device_name) : Json(nullptr)},
                          {"last_verified", s.last_verified},
                          {"created_at", s.created_at},
                          {"is_current", s.token == token}});
    }
    return Answer{200, Json{{"success", true}, {"sessions", list}}.dump()};
  }

  // `foreign`: the stored path a download answers with instead of its own.
  Answer storage(const httplib::Request& req, const std::string& action, const std::string& path,
                 const std::optional<std::string>& foreign = std::nullopt,
                 const std::optional<std::string>& stored = std::nullopt) {
    if (auto bad = check_keys(req)) return *bad;
    // The target is built again from the decoded action and path and must equal the raw one byte
    // for byte. This pins the order of the parameters, the upper-case escapes and the absence of
    // others. For the path "Work/a b" it ends in "&path=Work%2Fa%20b", and for a check it ends in
    // "&path=" with nothing after it.
    const std::string expected_target = std::string(kFunctionsPrefix) +
                                        "sync-storage?action=" + action +
                                        "&path=" + encode_path(path);
    if (req.target != expected_target) return violation("unexpected target " + req.target);
    static const std::map<std::string, std::string> kMethods{
        {"check", "GET"}, {"download", "GET"}, {"upload", "POST"}, {"delete", "DELETE"}};
    auto method = kMethods.find(action);
    if (method == kMethods.end()) return violation("unknown storage action " + action);
    if (req.method != method->second) return violation(action + " takes " + method->second, 405);
    // True when the path is wrong for the action: a check must have an empty one, the other
    // actions must name a file.
    if (action == "check" ? !path.empty() : path.empty()) {
      return violation(action + " with a wrong path");
    }
    if (req.get_header_value_count("x-session-token") != 1 ||
        req.get_header_value_count("x-user-id") != 1) {
      return violation("missing or repeated x-session-token or x-user-id header");
    }
    Session* s = session_of(req.get_header_value("x-session-token"));
    // Tested before the user id, so a request with an ended session gets a 401 whatever user it
    // names.
    if (!s) return Answer{401, Json{{"error", "Invalid session"}}.dump()};
    if (s->user_id != req.get_header_value("x-user-id")) {
      return violation("x-user-id is not the session's user", 403);
    }
    // Creates an empty set of files on a user's first storage request, so the lookups below need
    // no case for a new user.
    auto& mine = files[s->user_id];
    if (action == "check") {
      return Answer{200, Json{{"online", true}, {"userId", s->user_id}}.dump()};
    }
    if (action == "upload") {
      if (req.get_header_value_count("Content-Type") != 1 ||
          req.get_header_value("Content-Type") != "application/json") {
        return violation("upload without its Content-Type");
      }
      // A fault may replace the bytes that are kept, while the reply stays that of a normal
      // upload.
      mine[path] = stored.value_or(req.body);
      return Answer{200, Json{{"success", true}}.dump()};
    }
    // The foreign path counts for downloads only; a delete under the same fault still looks for
    // the path it was asked for. If no file is stored under the path looked up, the reply is a
    // 404.
    auto it = mine.find(action == "download" && foreign ? *foreign : path);
    if (it == mine.end()) return Answer{404, Json{{"error", "File not found"}}.dump()};
    if (action == "download") return Answer{200, it->second};
    mine.erase(it);
    return Answer{200, Json{{"success", true}}.dump()};
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    Call call;
    call.method = req.method;
    call.target = req.target;
    call.body = req.body;
    for (const auto& [name, value] : req.headers) {
      // The server library adds these four entries itself, so they are left out of what the client
      // is recorded as having sent.
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
          name != "LOCAL_PORT") {
        call.headers.emplace(name, value);
      }
    }
    // A path outside the prefix leaves the function empty, which leads to the plain 404 further
    // down unless a fault replaces it.
    if (req.path.starts_with(kFunctionsPrefix)) {
      call.function = req.path.substr(kFunctionsPrefix.size());
    }
    call.action = req.get_param_value("action");
    call.path = req.get_param_value("path");

    std::unique_lock lock(mutex);
    // An index and not a reference, because other requests may append to calls while this one
    // waits with the mutex released.
    const std::size_t index = calls.size();
    calls.push_back(call);
    // From narrow to wide: for a download of "a.json" the keys are "sync-storage download a.json",
    // "sync-storage download" and "sync-storage". Only the first match is used, so faults of
    // different width are not combined.
    std::optional<Fault> fault = call.function == "sync-storage"
                                     ? take_fault({"sync-storage " + call.action + " " + call.path,
                                                   "sync-storage " + call.action, "sync-storage"})
                                     : take_fault({call.function});
    if (fault && fault->hold) {
      const int seen = releases;
      ++holding;
      // Waiting releases the mutex, so the test and other requests can go on. The request itself
      // is carried out only afterwards, against the state as it is then.
      stopping_signal.wait(lock, [&] { return stopping || releases != seen; });
      --holding;
    }
    if (fault && fault->delay.count() > 0) {
      // Follows the hold when a fault has both. A release also wakes this wait, but its condition
      // looks only at stopping, so the delay is not shortened by it.
      stopping_signal.wait_for(lock, fault->delay, [this] { return stopping; });
    }
    Answer answer;
    if (fault && fault->drop) {
      answer.status = 200;
      // The provider fails on its first call, so the reply ends after its head. The request is not
      // carried out, and a dropped upload therefore stores nothing.
      res.set_chunked_content_provider("application/json",
                                       [](std::size_t, httplib::DataSink&) { return false; });
    } else if (fault && (fault->status || fault->body)) {
      // The request is neither checked nor carried out here, so even a malformed one adds no
      // violation under such a fault.
      answer = Answer{fault->status.value_or(200), fault->body.value_or("")};
    } else if (call.function == "sync-storage") {
      answer = storage(req, call.action, call.path,
                       fault ? fault->foreign_path : std::optional<std::string>(),
                       fault ? fault->stored : std::optional<std::string>());
    } else if (!call.function.empty()) {
      answer = account(call.function, req);
    } else {
      answer = Answer{404, "{}"};
    }
    if (fault && fault->cut) {
      // Limited to the body's length, since subtracting more would wrap around to a huge size.
      // Cutting 4 from 10 bytes leaves 6, and cutting 50 leaves none.
      answer.body.resize(answer.body.size() - std::min(*fault->cut, answer.body.size()));
    }
    calls[index].status = answer.status;
    calls[index].answer_bytes = answer.body.size();
    res.set_header("Date",
                   http::format_http_date(std::chrono::time_point_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now() + clock_offset)));
    // A dropped reply keeps its chunked provider; setting content here would give it a complete
    // body.
    if (!(fault && fault->drop)) {
      res.status = answer.status;
      res.set_content(answer.body, "application/json");
    }
    if (fault && (fault->status || fault->body)) {
      for (const auto& [name, value] : fault->headers) res.set_header(name, value);
    }
  }
};

FakeCloud::FakeCloud() : impl_(std::make_unique<Impl>()) {
  // The route is set before the server is handed to its runner, so no request can arrive without a
  // handler.
  route_every_request(impl_->server, [this](const httplib::Request& req, httplib::Response& res) {
    impl_->handle(req, res);
  });
  impl_->runner = std::make_unique<LocalServer>(impl_->server);
}

FakeCloud::~FakeCloud() {
  {
    // Set under the mutex so that a request about to wait cannot miss it between testing its
    // condition and going to sleep.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopping_signal.notify_all();
  // Comes after the wake-up because a held request has no time limit of its own, and before the
  // members go because handlers use the mutex and the signal.
  impl_->runner.reset();
}

std::string FakeCloud::base_url() const {
  return impl_->runner->url();
}

// Adding an id again replaces its email and password but leaves that user's sessions and files as
// they are.
void FakeCloud::add_user(std::string user_id, std::string email, std::string password) {
  std::lock_guard lock(impl_->mutex);
  impl_->users[std::move(user_id)] = Impl::User{std::move(email), std::move(password)};
}

void FakeCloud::set_device_limit(std::size_t devices) {
  std::lock_guard lock(impl_->mutex);
  impl_->device_limit = devices;
}

// Checks neither the password nor the device limit, and the user need not have been added. An
// earlier session of the same user and device still ends.
std::string FakeCloud::open_session(const std::string& user_id,
                                    const std::string& device_fingerprint,
                                    std::optional<std::string> device_name) {
  std::lock_guard lock(impl_->mutex);
  return impl_->open(user_id, device_fingerprint, std::move(device_name)).token;
}

void FakeCloud::end_session(const std::string& token) {
  std::lock_guard lock(impl_->mutex);
  std::erase_if(impl_->sessions, [&](const Session& s) { return s.token == token; });
}

std::vector<FakeCloud::Session> FakeCloud::sessions() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions;
}

std::vector<std::string> FakeCloud::issued_tokens() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->issued;
}

void FakeCloud::put_file(const std::string& user_id, const std::string& path, std::string bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->files[user_id][path] = std::move(bytes);
}

// Tells a missing file, which gives none, from an empty one, which gives an empty string.
std::optional<std::string> FakeCloud::file(const std::string& user_id,
                                           const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  auto user = impl_->files.find(user_id);
  if (user == impl_->files.end()) return std::nullopt;
  auto it = user->second.find(path);
  if (it == user->second.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FakeCloud::file_paths(const std::string& user_id) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> out;
  auto user = impl_->files.find(user_id);
  if (user == impl_->files.end()) return out;
  for (const auto& [path, bytes] : user->second) out.push_back(path);
  return out;
}

// Adds to the user's files and overwrites those with the same path; others stay. A profile "Work"
// with a file "a.json" is stored as "Work/a.json" and listed under "Work" in the metadata, even if
// it has no files.
void FakeCloud::put_v1_layout(const std::string& user_id,
                              const std::map<std::string, ProfileFiles>& profiles) {
  Json listed = Json::object();
  std::lock_guard lock(impl_->mutex);
  auto& mine = impl_->files[user_id];
  for (const auto& [profile, files] : profiles) {
    listed[profile] = Json{{"name", profile}};
    for (const auto& [name, bytes] : files) mine[profile + "/" + name] = bytes;
  }
  mine["sync_metadata.json"] =
      Json{{"version", 1}, {"lastDeviceSync", Json::object()}, {"profiles", listed}}.dump(2);
}

// Replaces a fault with the same key, including what was left of its count.
void FakeCloud::inject(const Target& target, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[target.key] = std::move(fault);
}

void FakeCloud::release() {
  {
    std::lock_guard lock(impl_->mutex);
    // Has no effect on requests that arrive later, as they start from the new count.
    ++impl_->releases;
  }
  impl_->stopping_signal.notify_all();
}

// Lets a test wait until its request has really reached the hold before it acts.
int FakeCloud::held() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->holding;
}

void FakeCloud::set_clock_offset(std::chrono::seconds offset) {
  std::lock_guard lock(impl_->mutex);
  impl_->clock_offset = offset;
}

void FakeCloud::clear_faults() {
  std::lock_guard lock(impl_->mutex);
  // Requests that already took a fault keep their own copy, so a held one stays held until it is
  // released.
  impl_->faults.clear();
}

std::vector<FakeCloud::Call> FakeCloud::calls() const {
  std::lock_guard lock(impl_->mutex);
  // A copy taken at this moment; a request that is still waiting appears in it with status 0.
  return impl_->calls;
}

std::vector<FakeCloud::Call> FakeCloud::calls_of(std::string_view function) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Call> out;
  for (const auto& call : impl_->calls) {
    if (call.function == function) out.push_back(call);
  }
  return out;
}

std::vector<std::string> FakeCloud::violations() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->violations;
}

}  // namespace quillet::testing_support
