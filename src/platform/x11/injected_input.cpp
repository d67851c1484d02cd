#include "platform/x11/injected_input.h"

#include <algorithm>

namespace quillet::platform::x11 {
namespace {

// Longer than the keyboard stays frozen for any grabbed key.
constexpr auto note_life = std::chrono::seconds(5);
// An event of ours that has not come back after this is taken for one the
// server dropped (the release of a key that was not down).
constexpr auto on_the_way_limit = std::chrono::seconds(1);
// Longer than a user holds Caps Lock down and the hook takes to answer its
// release on a busy machine.
constexpr auto lock_keep_limit = std::chrono::seconds(1);

}  // namespace

void InjectedInput::note(Kind kind, std::uint32_t code, bool press, std::uintptr_t extra_info,
                         bool in_order, std::uint32_t needs, std::uint32_t mods) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  notes_.push_back(Note{kind, code, press, {extra_info, false, mods}, now, in_order, needs});
  if (kind == Kind::key) last_sent_[code] = {press, now};
}

void InjectedInput::note_replay(std::uint32_t keycode, bool press, bool in_order,
                                std::uint32_t mods, bool as_it_comes) {
  std::lock_guard lock(mutex_);
  notes_.push_back(Note{Kind::key,
                        keycode,
                        press,
                        {0, true, mods, as_it_comes},
                        std::chrono::steady_clock::now(),
                        in_order});
}

std::optional<InjectedInput::Sent> InjectedInput::take(Kind kind, std::uint32_t code, bool press,
                                                       std::uint32_t state) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  while (!notes_.empty() && now - notes_.front().sent > note_life) notes_.pop_front();
  const auto since = now - on_the_way_limit;
  for (auto found = notes_.begin(); found != notes_.end(); ++found) {
    if (found->kind != kind || found->code != code || found->press != press) continue;
    if ((state & found->needs) != found->needs) continue;
    // An earlier press in order still on its way would have come first. Our
    // own and the replays go out on connections of their own, each in order.
    const bool behind =
        found->in_order && std::any_of(notes_.begin(), found, [&](const Note& n) {
          return n.in_order && n.sent_as.replay == found->sent_as.replay && n.sent > since;
        });
    if (behind) continue;
    const Sent sent = found->sent_as;
    notes_.erase(found);
    return sent;
  }
  return std::nullopt;
}

std::map<std::uint32_t, bool> InjectedInput::keys_sent_lately() {
  std::lock_guard lock(mutex_);
  const auto since = std::chrono::steady_clock::now() - on_the_way_limit;
  std::erase_if(last_sent_, [&](const auto& key) { return key.second.second <= since; });
  std::map<std::uint32_t, bool> keys;
  for (const auto& [code, sent] : last_sent_) keys[code] = sent.first;
  return keys;
}

std::vector<std::uint32_t> InjectedInput::presses_on_their_way() {
  std::lock_guard lock(mutex_);
  const auto since = std::chrono::steady_clock::now() - on_the_way_limit;
  std::vector<std::uint32_t> codes;
  for (const Note& note : notes_) {
    if (note.kind == Kind::key && note.press && !note.sent_as.replay && note.sent > since) {
      codes.push_back(note.code);
    }
  }
  return codes;
}

bool InjectedInput::press_in_order_on_its_way() {
  std::lock_guard lock(mutex_);
  const auto since = std::chrono::steady_clock::now() - on_the_way_limit;
  return std::any_of(notes_.begin(), notes_.end(), [&](const Note& note) {
    return note.in_order && !note.sent_as.replay && note.sent > since;
  });
}

void InjectedInput::keeping_lock() {
  std::lock_guard lock(mutex_);
  lock_kept_until_ = std::chrono::steady_clock::now() + lock_keep_limit;
  keeper_ = std::this_thread::get_id();
}

void InjectedInput::lock_put_back() {
  {
    std::lock_guard lock(mutex_);
    lock_kept_until_.reset();
  }
  lock_changed_.notify_all();
}

void InjectedInput::wait_for_kept_lock() {
  std::unique_lock lock(mutex_);
  if (!lock_kept_until_ || keeper_ == std::this_thread::get_id()) return;
  const auto until = *lock_kept_until_;
  lock_changed_.wait_until(lock, until, [&] { return !lock_kept_until_; });
}

void InjectedInput::keeping_presses(bool keeping) {
  {
    std::lock_guard lock(mutex_);
    if (presses_kept_ == keeping) return;
    presses_kept_ = keeping;
    presses_keeper_ = std::this_thread::get_id();
  }
  presses_changed_.notify_all();
}

void InjectedInput::wait_for_kept_presses(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!presses_kept_ || presses_keeper_ == std::this_thread::get_id()) return;
  presses_changed_.wait_for(lock, limit, [&] { return !presses_kept_; });
}

}  // namespace quillet::platform::x11
