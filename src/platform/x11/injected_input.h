// Our own synthesized input as the input hook needs to know it. The recording
// and the passive grabs see XTest's events exactly like the user's, so the
// synthesizer notes every key and button event it sends (with the extra
// information of its record), and the hook takes each note off as the event
// comes back to it. Notes that no event claims within a few seconds are dropped.
// A user's key that the hook held and sends again later is noted as a replay:
// the hook has handled it already. A press that always brings an event (not a
// modifier's, which brings none when the key is down already) comes back in
// the order sent: a press of the same key that comes while an earlier one of
// ours is still on its way is another's, the user's typing ahead of our text;
// so is one that lacks the modifiers ours was sent with (our Shift of a
// capital goes down just before it).
//
// Each press of ours is noted with the modifiers it is sent to meet, and a
// replay with those it is made with: the hook keeps back one that meets more
// (a user's Shift that came between our look at the keyboard and our key) and
// sends it again once they are up, and our own typing waits before it lends a
// spare key another character while the hook keeps presses back.
//
// A user's Caps Lock that the hook swallows or holds changes the lock as it
// goes down and up, and the hook puts the lock back each time. Our own Caps
// Lock press waits until it has (at most a second): sent between the user's
// release and the hook's answer to it, it would be undone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quillet::platform::x11 {

class InjectedInput {
 public:
  enum class Kind { key, button };

  struct Sent {
    std::uintptr_t extra_info = 0;
    bool replay = false;
    // A press: the modifier bits it was sent to meet (those its level needs,
    // our own, the latched and locked ones), or a replay's that it is made with.
    std::uint32_t mods = 0;
    // A replay that goes on whatever modifiers it meets.
    bool as_it_comes = false;
  };

  // `in_order`: a press that always brings an event, made with the modifier
  // bits `needs` down; `mods`: the modifier bits it is sent to meet.
  void note(Kind kind, std::uint32_t code, bool press, std::uintptr_t extra_info,
            bool in_order = false, std::uint32_t needs = 0, std::uint32_t mods = 0);
  void note_replay(std::uint32_t keycode, bool press, bool in_order = false, std::uint32_t mods = 0,
                   bool as_it_comes = false);
  // What we sent with this code, taking its note off; nothing when we did not
  // send such an event. `state`: the event's modifier bits.
  std::optional<Sent> take(Kind kind, std::uint32_t code, bool press, std::uint32_t state = 0);
  // The keys of ours sent in the last second, and whether the last one sent
  // of each went down. The server may still queue them behind a grabbed key,
  // its state showing a Shift down that we have released already (also once
  // the hook has seen the release: it is recorded as it is queued), and what
  // we send next comes after them.
  std::map<std::uint32_t, bool> keys_sent_lately();
  // The key codes of the presses of ours (not replays) sent in the last
  // second that have not come back yet.
  std::vector<std::uint32_t> presses_on_their_way();
  // Whether a press of ours (not a replay) that always brings an event, sent
  // in the last second, has not come back yet: a key the hook has now came
  // to the server before it.
  bool press_in_order_on_its_way();

  // The hook, on its own thread: a user's lock key is being kept, until
  // `lock_put_back` (or a second at most).
  void keeping_lock();
  void lock_put_back();
  // Before our own lock key goes down: waits while the hook keeps a user's
  // (never on the hook's thread, which would wait for itself).
  void wait_for_kept_lock();

  // The hook, on its own thread: whether it keeps presses back to send them
  // again (or has sent them and they have not come back).
  void keeping_presses(bool keeping);
  // Before a spare key gets another character: waits while the hook keeps
  // presses back, at most `limit` (never on the hook's thread); one of ours
  // kept back on that key would come with the new character.
  void wait_for_kept_presses(std::chrono::milliseconds limit);

 private:
  struct Note {
    Kind kind;
    std::uint32_t code;
    bool press;
    Sent sent_as;
    std::chrono::steady_clock::time_point sent;
    bool in_order = false;
    std::uint32_t needs = 0;
  };

  std::mutex mutex_;
  std::deque<Note> notes_;
  // Per key, whether the last event of ours went down, and when it was sent.
  std::map<std::uint32_t, std::pair<bool, std::chrono::steady_clock::time_point>> last_sent_;
  std::condition_variable lock_changed_;
  std::optional<std::chrono::steady_clock::time_point> lock_kept_until_;
  std::thread::id keeper_;
  std::condition_variable presses_changed_;
  bool presses_kept_ = false;
  std::thread::id presses_keeper_;
};

}  // namespace quillet::platform::x11
