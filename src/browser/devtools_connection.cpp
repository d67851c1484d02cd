/*
 * Sends commands as JSON messages with rising ids and blocks each caller until its reply, its
 * deadline, the end of the connection or the failure of its session. Callers register a slot under
 * their id and wait on one condition variable; the pipe's thread fills the slots in receive and
 * wakes them. Messages without an id are events and go to the listeners on that same thread.
 * Waiting state and listeners have separate mutexes, so that a listener can fail a session while
 * it runs.
 */
#include "browser/devtools_connection.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "browser/devtools_pipe.h"

namespace quillet::browser {
namespace {

using nlohmann::json;

// Joins the message and the optional detail: message "Invalid" with data "id 5" gives "Invalid: id
// 5". Members that are missing or not strings are passed over.
std::string protocol_error_text(const json& error) {
  std::string text = "unknown protocol error";
  if (const auto message = error.find("message"); message != error.end() && message->is_string()) {
    text = message->get<std::string>();
  }
  if (const auto data = error.find("data"); data != error.end() && data->is_string()) {
    text += ": " + data->get<std::string>();
  }
  return text;
}

class Connection final : public DevToolsConnection {
 public:
  ~Connection() override { close(); }

  core::Status open(core::Descriptor to_browser, core::Descriptor from_browser) {
    DevToolsPipe::Handlers handlers;
    // The handlers keep this object's address, so it must not move. Neither uses pipe_, so they
    // may run before it is assigned below.
    handlers.on_message = [this](std::string message) { receive(message); };
    handlers.on_end = [this](std::string reason) { end(std::move(reason)); };
    auto pipe =
        DevToolsPipe::open(std::move(to_browser), std::move(from_browser), std::move(handlers));
    if (!pipe) return pipe.error();
    pipe_ = std::move(*pipe);
    return {};
  }

  core::Result<json> call(std::string_view method, const json& params,
                          const std::string& session_id, core::MonotonicTime deadline) override {
    // Atomic, so that several threads can send commands without sharing an id; the first is 1.
    const std::int64_t id = ++last_id_;
    json message = {{"id", id}, {"method", method}, {"params", params}};
    if (!session_id.empty()) message["sessionId"] = session_id;
    // Invalid UTF-8 in the parameters is replaced; by default dump would throw on it.
    std::string text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    {
      // The slot must exist before the command is sent: receive drops a reply whose id has none.
      std::lock_guard lock(mutex_);
      if (ended_) return closed_error();
      if (auto failed = session_failure(session_id)) return core::Error(*failed);
      replies_.emplace(id, std::nullopt);
    }
    // Sent without mutex_, so that the pipe's thread can still deliver replies or report the end
    // meanwhile.
    pipe_->send(std::move(text));

    std::unique_lock lock(mutex_);
    // notify_all wakes every waiting caller, and each checks its own slot and session. at cannot
    // throw, since only this call removes its slot.
    changed_.wait_until(lock, deadline, [&] {
      return replies_.at(id).has_value() || ended_ || session_failure(session_id);
    });
    // The slot goes whatever the outcome, so a late reply is dropped. A reply that did arrive wins
    // over an end or session failure that came right after it.
    auto reply = std::move(replies_.extract(id).mapped());
    if (reply) return std::move(*reply);
    if (ended_) return closed_error();
    if (auto failed = session_failure(session_id)) return core::Error(*failed);
    return core::Error(fmt::format("{} timed out", method));
  }

  ListenerId listen(Listener listener) override {
    std::lock_guard lock(listeners_mutex_);
    const ListenerId id = ++last_listener_;
    listeners_.emplace(id, std::move(listener));
    return id;
  }

  // receive holds this mutex while listeners run, so taking it waits for a running one to finish.
  // From within a listener it would deadlock.
  void unlisten(ListenerId id) override {
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(id);
  }

  // Takes only mutex_, not the listeners' mutex, so a listener can call it. emplace leaves an
  // earlier reason in place.
  void fail_session(const std::string& session_id, std::string reason) override {
    std::lock_guard lock(mutex_);
    failed_sessions_.emplace(session_id, std::move(reason));
    changed_.notify_all();
  }

  bool is_open() override {
    std::lock_guard lock(mutex_);
    return !ended_;
  }

  // pipe_ is null if opening failed. If the end was already reported, its reason stays and
  // "closed" is ignored.
  void close() override {
    if (pipe_) pipe_->close();
    end("closed");
  }

 private:
  // Needs mutex_ held and ended_ set.
  core::Error closed_error() const { return core::Error("Connection closed: " + *ended_); }

  // With mutex_ held.
  const std::string* session_failure(const std::string& session_id) const {
    // Browser-wide commands belong to no session and cannot be failed this way.
    if (session_id.empty()) return nullptr;
    const auto failed = failed_sessions_.find(session_id);
    return failed == failed_sessions_.end() ? nullptr : &failed->second;
  }

  // On the pipe's thread. A message that is not a JSON object is dropped.
  void receive(const std::string& text) {
    // With exceptions switched off, bad JSON gives a discarded value.
    const json message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    if (const auto id = message.find("id"); id != message.end()) {
      if (!id->is_number_integer()) return;
      std::lock_guard lock(mutex_);
      const auto waiting = replies_.find(id->get<std::int64_t>());
      if (waiting == replies_.end()) return;  // its caller gave up
      if (const auto error = message.find("error"); error != message.end()) {
        waiting->second = core::Error(protocol_error_text(*error));
      } else {
        // A reply without a result counts as success with an empty object.
        waiting->second = message.value("result", json::object());
      }
      changed_.notify_all();
      return;
    }
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string()) return;
    const json params = message.value("params", json::object());
    std::string session_id;
    if (const auto session = message.find("sessionId");
        session != message.end() && session->is_string()) {
      session_id = session->get<std::string>();
    }
    // mutex_ is not held here, since a listener may call fail_session, which takes it.
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [_, listener] : listeners_)
      listener(method->get<std::string>(), params, session_id);
  }

  void end(std::string reason) {
    std::lock_guard lock(mutex_);
    if (!ended_) ended_ = std::move(reason);
    changed_.notify_all();
  }

  std::unique_ptr<DevToolsPipe> pipe_;
  std::atomic<std::int64_t> last_id_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  // By command id; an empty optional means that the reply is still awaited.
  std::map<std::int64_t, std::optional<core::Result<json>>> replies_;
  // Why the connection ended; set once, empty while it is open.
  std::optional<std::string> ended_;
  std::map<std::string, std::string> failed_sessions_;
  std::mutex listeners_mutex_;
  std::map<ListenerId, Listener> listeners_;
  ListenerId last_listener_ = 0;
};

}  // namespace

core::Result<std::unique_ptr<DevToolsConnection>> DevToolsConnection::open(
    core::Descriptor to_browser, core::Descriptor from_browser) {
  // On the heap before its pipe opens, because the pipe's handlers keep its address.
  auto connection = std::make_unique<Connection>();
  if (auto opened = connection->open(std::move(to_browser), std::move(from_browser)); !opened) {
    return opened.error();
  }
  return std::unique_ptr<DevToolsConnection>(std::move(connection));
}

}  // namespace quillet::browser
