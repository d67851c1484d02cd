// Orders the suggestion popup's showings against its hidings.
//
// Every hiding and every new suggestion run takes a new generation. A run may
// show the popup or hand it matches only while its generation is still the
// newest, so a run that an expansion overtook cannot bring back the popup the
// expansion hid (and a later Tab cannot confirm its stale list). A showing
// and a hiding each run whole under one lock, so their window calls and
// events reach the shell in the order their generations were taken; the
// calls inside only hand work to the shell and never wait for its answer.
//
// Each time the popup goes from hidden to shown, a new showing is counted; the
// worker that keeps the popup on top belongs to one showing and ends when
// another one begins.
//
// The page highlights the first row of every list it is handed; the gate
// notes whether the user has moved the highlight since the list now shown
// came (moves and lists are ordered under the same lock as their events).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace quillet::keyboard {

class PopupGate {
 public:
  // A new run's generation; it makes every older run stale.
  std::uint64_t begin_run() {
    std::lock_guard lock(mutex_);
    return ++generation_;
  }

  // Runs `show` under the gate when `run` is still the newest generation;
  // false, without running it, when a hiding or a newer run came since.
  template <class Show>
  bool show_if_current(std::uint64_t run, Show&& show) {
    std::lock_guard lock(mutex_);
    if (run != generation_) return false;
    ++lists_;
    std::forward<Show>(show)();
    return true;
  }

  // Runs `hide` under the gate with a new generation.
  template <class Hide>
  void hide(Hide&& hide) {
    std::lock_guard lock(mutex_);
    ++generation_;
    ++lists_;
    std::forward<Hide>(hide)();
  }

  // Runs `move` (which moves the page's highlight) under the gate and notes
  // that the user moved the highlight of the list now shown.
  template <class Move>
  void move_highlight(Move&& move) {
    std::lock_guard lock(mutex_);
    moved_in_ = lists_;
    std::forward<Move>(move)();
  }
  // Whether the user moved the highlight since the list now shown came.
  bool highlight_moved() {
    std::lock_guard lock(mutex_);
    return moved_in_ == lists_;
  }

  // Counts a new showing (the popup went from hidden to shown); its number.
  std::uint64_t begin_showing() { return showing_.fetch_add(1) + 1; }
  std::uint64_t current_showing() const { return showing_.load(); }

 private:
  std::mutex mutex_;
  std::uint64_t generation_ = 0;
  // Lists handed to the page (and hidings), and the list of the last move.
  std::uint64_t lists_ = 1;
  std::uint64_t moved_in_ = 0;
  std::atomic<std::uint64_t> showing_{0};
};

}  // namespace quillet::keyboard
