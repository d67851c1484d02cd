// keyboard/shared, what the typing engine's folders share: the values its
// threads share (this file), a flag and a lock they hand between threads,
// single synthesized keys (key_events.h), the rules of its window questions
// (window_queries.h) and where its small windows go (window_placement.h). It
// may use only the areas below the typing engine.
//
// Values the typing engine's threads share for the whole run: how many
// workers are synthesizing keys, whether the genius builder is open and the
// window it returns to, whether the keyboard inverter is held, the last mouse
// position, the window and position of the last Alt+right click, and whether
// the caps-lock indicator replaced the system cursors.
//
// One instance is created by the application and passed by reference. Each
// value is a hint between threads: an atomic word read and written without
// further ordering, so a stale read by one event is acceptable.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/geometry.h"
#include "platform/window_system.h"

namespace quillet::keyboard {

// A screen point kept in one atomic word, so x and y are always read as a
// pair written together.
class AtomicPoint {
 public:
  void store(platform::Point point) {
    const auto packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(point.x)) << 32) |
                        static_cast<std::uint32_t>(point.y);
    packed_.store(packed, std::memory_order_relaxed);
  }
  platform::Point load() const {
    const std::uint64_t packed = packed_.load(std::memory_order_relaxed);
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(packed))};
  }

 private:
  std::atomic<std::uint64_t> packed_{0};
};

// The number of workers that are sending keys which the power-user and
// inverter reactions must not take for the user's: each such worker holds a
// `Simulating` while it sends, so overlapping workers keep the count up until
// the last one ends.
class SimulatingCount {
 public:
  bool active() const { return count_.load(std::memory_order_relaxed) > 0; }

  // Counts one sending worker for its lifetime.
  class Scope {
   public:
    explicit Scope(SimulatingCount& count) : count_(count) {
      count_.count_.fetch_add(1, std::memory_order_relaxed);
    }
    ~Scope() { count_.count_.fetch_sub(1, std::memory_order_relaxed); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SimulatingCount& count_;
  };

 private:
  std::atomic<int> count_{0};
};

struct SharedValues {
  // Held by the power-user and inverter workers around the keys they send.
  SimulatingCount simulating;
  // Set when a genius snippet fires or the builder is shown; cleared when it
  // closes or completes.
  std::atomic<bool> genius_builder_open{false};
  // The window in front when the genius builder was shown: its completion
  // types there and nowhere else. Taken (left empty) by the command that
  // completes it.
  std::atomic<platform::WindowHandle> genius_return_window{};
  // The inverter's trigger key is held.
  std::atomic<bool> inverter_active{false};
  // Where the mouse last moved; the fallback position when no caret is found.
  AtomicPoint last_mouse_position;
  // The foreground window and the mouse position at the last Alt+right click.
  std::atomic<platform::WindowHandle> context_menu_source_window{};
  AtomicPoint context_menu_source_position;
  // The caps-lock indicator replaced the system cursors.
  std::atomic<bool> caps_cursor_replaced{false};
};

}  // namespace quillet::keyboard
