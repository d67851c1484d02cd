// The owner side of the CLIPBOARD selection, on a thread of its own with its own
// connection and a small unmapped window: it takes the selection with a set of
// target offers, answers TARGETS, TIMESTAMP and each offer (INCR for answers
// larger than one request may carry, a chunk per deletion of the requestor's
// property), and counts every change of the CLIPBOARD owner (XFixes selection
// notifications, its own changes included). Once an offer's bytes have gone
// out, the connection's copy of them is zeroed (sent_request_wipe.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "platform/x11/clipboard_targets.h"

namespace quillet::platform::x11 {

// Told on the server's thread: new offers were published, and an answer with
// an offer's bytes has reached the window in front (a window of the client
// whose window has the input focus; an INCR answer once its last chunk has
// been taken). A clipboard manager that fetches every new clipboard at once
// takes nothing for the window in front.
struct SelectionListener {
  std::function<void()> published{};
  std::function<void()> delivered{};
};

class SelectionServer {
 public:
  // Connects to the display and starts the thread; fails without XFIXES.
  static SysResult<std::unique_ptr<SelectionServer>> start(const std::string& display_name,
                                                           SelectionListener listener = {});
  // Stops the thread; the selection is given up with the connection.
  ~SelectionServer();
  SelectionServer(const SelectionServer&) = delete;
  SelectionServer& operator=(const SelectionServer&) = delete;

  // Takes the selection and answers with these offers from now on; false when
  // the server did not make this window the owner. Returns once the change is
  // counted.
  bool publish(std::vector<TargetOffer> offers);
  // Waits until the window in front has been answered with the data of the
  // offers published last (not just their targets), at most `limit`; true
  // when it was.
  bool wait_served(std::chrono::milliseconds limit);
  // The count of CLIPBOARD owner changes up to now (starting at 1).
  std::uint32_t sequence();
  // The window that owns the selection while this server holds it.
  unsigned long window() const;

 private:
  struct Impl;
  explicit SelectionServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::platform::x11
