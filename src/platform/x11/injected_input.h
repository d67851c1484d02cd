// Our own synthesized input as the input hook needs to know it. The recording
// and the passive grabs see XTest's events exactly like the user's, so the
// synthesizer notes every key and button event it sends (with the extra
// information of its record), and the hook takes each note off as the event
// comes back to it. Notes that no event claims within a few seconds are dropped.
// A user's key that the hook held and sends again later is noted as a replay:
// the hook has handled it already.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace quillet::platform::x11 {

class InjectedInput {
 public:
  enum class Kind { key, button };

  struct Sent {
    std::uintptr_t extra_info = 0;
    bool replay = false;
  };

  void note(Kind kind, std::uint32_t code, bool press, std::uintptr_t extra_info);
  void note_replay(std::uint32_t keycode, bool press);
  // What we sent with this code, taking its note off; nothing when we did not
  // send such an event.
  std::optional<Sent> take(Kind kind, std::uint32_t code, bool press);

 private:
  struct Note {
    Kind kind;
    std::uint32_t code;
    bool press;
    Sent sent_as;
    std::chrono::steady_clock::time_point sent;
  };

  std::mutex mutex_;
  std::deque<Note> notes_;
};

}  // namespace quillet::platform::x11
