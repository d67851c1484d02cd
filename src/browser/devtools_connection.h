// The DevTools protocol over the browser's DevTools pipe: commands with their replies matched
// by id, each waited for until its own deadline, and events handed to
// listeners. Commands for a page carry the page's session id (flat sessions);
// browser-wide commands carry none.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/deadline.h"
#include "core/descriptor.h"
#include "core/result.h"

namespace quillet::browser {

class DevToolsConnection {
 public:
  // An event: its method, its params and the session it belongs to (empty for
  // the browser's own events). Runs on the connection's thread: it must be
  // quick and must not send commands (it may fail a session).
  using Listener = std::function<void(const std::string& method, const nlohmann::json& params,
                                      const std::string& session_id)>;

  // Speaks over the pipe ends of a browser started with
  // --remote-debugging-pipe (see devtools_pipe.h).
  static core::Result<std::unique_ptr<DevToolsConnection>> open(core::Descriptor to_browser,
                                                                core::Descriptor from_browser);

  virtual ~DevToolsConnection() = default;

  // Sends a command and waits for its reply until `deadline`. Gives the
  // reply's result, or an error: the browser's error message, the command
  // timing out, or the connection ending.
  virtual core::Result<nlohmann::json> call(std::string_view method, const nlohmann::json& params,
                                            const std::string& session_id,
                                            core::MonotonicTime deadline) = 0;

  // Adds a listener for every event, until unlisten. After unlisten returns,
  // the listener is not running and never runs again. A listener must not
  // call listen or unlisten.
  using ListenerId = int;
  virtual ListenerId listen(Listener listener) = 0;
  virtual void unlisten(ListenerId id) = 0;

  // Makes the commands of a session that wait for their replies, and those
  // sent later, fail at once with `reason`: the target can no longer answer
  // (it crashed, or a dialog holds it). The first reason stays.
  virtual void fail_session(const std::string& session_id, std::string reason) = 0;

  // False once the connection has ended (closed, or lost).
  virtual bool is_open() = 0;

  // Ends the connection; waiting commands fail at once.
  virtual void close() = 0;
};

}  // namespace quillet::browser
