#include "platform/x11/injected_input.h"

#include <algorithm>

namespace quillet::platform::x11 {
namespace {

// Longer than the keyboard stays frozen for any grabbed key.
constexpr auto note_life = std::chrono::seconds(5);

}  // namespace

void InjectedInput::note(Kind kind, std::uint32_t code, bool press, std::uintptr_t extra_info) {
  std::lock_guard lock(mutex_);
  notes_.push_back(Note{kind, code, press, {extra_info, false}, std::chrono::steady_clock::now()});
}

void InjectedInput::note_replay(std::uint32_t keycode, bool press) {
  std::lock_guard lock(mutex_);
  notes_.push_back(Note{Kind::key, keycode, press, {0, true}, std::chrono::steady_clock::now()});
}

std::optional<InjectedInput::Sent> InjectedInput::take(Kind kind, std::uint32_t code, bool press) {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  while (!notes_.empty() && now - notes_.front().sent > note_life) notes_.pop_front();
  const auto found = std::find_if(notes_.begin(), notes_.end(), [&](const Note& note) {
    return note.kind == kind && note.code == code && note.press == press;
  });
  if (found == notes_.end()) return std::nullopt;
  const Sent sent = found->sent_as;
  notes_.erase(found);
  return sent;
}

}  // namespace quillet::platform::x11
