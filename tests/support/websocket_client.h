// A WebSocket client connection for plain ws:// addresses, with a thread of its
// own that reads messages and writes the queued ones: the tests speak the
// loopback shell's page bridge through it. The only file that includes
// Boost.Beast (slow to compile): keep it behind this small interface.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::testing_support {

class WebSocket {
 public:
  struct Handlers {
    // Each text message, in order, on the connection's thread.
    std::function<void(std::string message)> on_message;
    // Once, on the connection's thread, when the connection ends for any
    // reason other than close(); with the reason's text.
    std::function<void(std::string reason)> on_end;
  };

  // Connects and completes the opening handshake within `timeout`. The
  // handshake carries no Origin header.
  static core::Result<std::unique_ptr<WebSocket>> connect(std::string_view url,
                                                          std::chrono::milliseconds timeout,
                                                          Handlers handlers);

  virtual ~WebSocket() = default;

  // Queues one text message; messages go out in the order queued. Safe from
  // any thread.
  virtual void send(std::string message) = 0;
  // Drops the connection and waits for its thread to end; no handler runs
  // after it returns. Must not be called from a handler.
  virtual void close() = 0;
};

}  // namespace quillet::testing_support
