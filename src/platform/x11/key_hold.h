// Holding the user's keys while our own input is on its way. On X a batch of
// XTest input is not atomic and a paste arrives when the target has fetched the
// clipboard, so keys typed quickly after a firing key would land inside or
// before the expanded text. A hold begins when a worker whose input goes to
// the window in front starts (through `KeyHoldExecutor`): on the hook thread,
// before the next key is handled, when the hook's callback starts it; when the
// genius builder's page completes a form, once the page has asked. It lasts
// while such workers run and, when one of them put our text on the CLIPBOARD,
// until the window in front has fetched it (or a short limit has passed).
// Meanwhile the hook grabs the whole keyboard, keeps the user's key presses in
// order and hands them to its callback and to the focused window once the hold
// is over and our own presses have come back to it (the server may queue them
// long after the worker sent them). No hold lasts longer than `hold_limit`.
// The hook takes the whole keyboard for a hold even while one of our own
// windows has the focus (the genius builder, which its work hides), and such a
// worker's work begins once it has (or `take_limit` has passed): a key typed
// as our window gives up the focus reaches no window before our text.
//
// Every member may be called from any thread; only `wait_until_taken` waits,
// and never on the hook's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/executor.h"

namespace quillet::platform::x11 {

class KeyHold {
 public:
  using Clock = std::chrono::steady_clock;
  // An expansion takes a few tens of milliseconds, but on a busy machine its
  // clipboard write and the window's fetch each took up to half a second.
  static constexpr std::chrono::milliseconds hold_limit{2000};
  static constexpr std::chrono::milliseconds fetch_limit{500};
  static constexpr std::chrono::milliseconds take_limit{250};

  // Called whenever a hold may have ended (a worker ended, the clipboard was
  // fetched), to wake the hook's loop; set once, before the hook runs.
  void set_wake(std::function<void()> wake);

  // A worker begins (or joins) the hold, and ends; the end names the hold that
  // the start answered.
  std::uint64_t worker_started();
  void worker_ended(std::uint64_t hold);
  // The hook has the whole keyboard for the hold under way; a worker of
  // `hold` waits for that, at most `limit` (at once while no hook runs).
  void keys_taken();
  void wait_until_taken(std::uint64_t hold, std::chrono::milliseconds limit);
  // Our content went onto the CLIPBOARD; an answer with its bytes reached the
  // window in front (not just any client: a clipboard manager fetches at once).
  void clipboard_published();
  void clipboard_delivered();

  // Whether the user's keys are held now; `next_check` is when to ask again
  // (the end of a limit) while they are.
  bool holding(Clock::time_point now, Clock::time_point* next_check = nullptr);

 private:
  void wake();

  std::mutex mutex_;
  std::condition_variable taken_changed_;
  std::function<void()> wake_;
  int workers_ = 0;
  bool awaiting_fetch_ = false;
  bool active_ = false;
  std::uint64_t generation_ = 0;
  std::uint64_t taken_ = 0;
  Clock::time_point started_{};
  Clock::time_point workers_ended_{};
};

// Starts each piece of work on a detached thread, like the program's own
// executor, holding the user's keys while it runs: the work of the typing
// engine and of the commands whose input goes to the window in front.
class KeyHoldExecutor final : public core::Executor {
 public:
  explicit KeyHoldExecutor(std::shared_ptr<KeyHold> hold) : hold_(std::move(hold)) {}
  void spawn(std::function<void()> work) override;

 private:
  std::shared_ptr<KeyHold> hold_;
  core::ThreadExecutor threads_;
};

}  // namespace quillet::platform::x11
