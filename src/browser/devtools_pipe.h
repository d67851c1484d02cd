// The browser's DevTools pipe (--remote-debugging-pipe): the browser reads
// messages from its descriptor 3 and writes its own to its descriptor 4, each
// a JSON text ended by a NUL byte. No port is opened, so no other program on
// the machine can reach the browser. This end has a thread of its own that
// reads the browser's messages and writes the queued ones.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/descriptor.h"
#include "core/result.h"

namespace quillet::browser {

class DevToolsPipe {
 public:
  struct Handlers {
    // Each message, in order, on the pipe's thread.
    std::function<void(std::string message)> on_message;
    // Once, on the pipe's thread, when the pipe ends for any reason other
    // than close(): the browser closed its end or ended, a read or write
    // failed, or a message grew beyond the limit; with the reason's text.
    std::function<void(std::string reason)> on_end;
  };

  // A message from the browser may be this large (a screenshot comes
  // base64-encoded); a longer one ends the pipe.
  static constexpr std::size_t kMaxMessageBytes = std::size_t{512} << 20;

  // Takes the write end of the browser's input and the read end of its
  // output, and starts the thread.
  static core::Result<std::unique_ptr<DevToolsPipe>> open(core::Descriptor to_browser,
                                                          core::Descriptor from_browser,
                                                          Handlers handlers);

  virtual ~DevToolsPipe() = default;

  // Queues one message (without its NUL); messages go out in the order
  // queued. Safe from any thread.
  virtual void send(std::string message) = 0;
  // Stops the thread and closes both ends; no handler runs after it returns.
  // Must not be called from a handler.
  virtual void close() = 0;
};

}  // namespace quillet::browser
