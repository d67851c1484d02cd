// The typed buffer: what the user has just typed in the focused application.
//
// One UTF-8 text of at most the last 100 bytes, always whole characters,
// behind a reader-writer lock that stays usable after a holder fails (the
// next user logs a "[Buffer] " line and goes on with the text unchanged).
// What leaves the text is zeroed in its room: it may have been a password.
// `last_word` is the pure word split the matchers use on a copy of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "keyboard/shared/recovering_lock.h"

namespace quillet::keyboard {

class TypedBuffer {
 public:
  static constexpr std::size_t kMaxBytes = 100;

  using WriteGuard = RecoveringLock<std::string>::WriteGuard;

  // The text's room is made once, for the most it holds, so that it never
  // moves and leaves no copy of itself in memory given back.
  TypedBuffer();

  // Appends `c` and keeps at most the last 100 bytes, cut at the first
  // character boundary so that the text never starts inside a character.
  void push_typed_char(char32_t c);
  // Removes the last character (one scalar value); an empty text stays empty.
  void pop_typed_char();
  void clear_typed_buffer();
  // A copy of the text; the read lock is held only while copying.
  std::string read_typed_buffer() const;
  // The write lock the three writers above use, for callers that change the
  // text in several steps.
  WriteGuard write_lock_typed_buffer();

 private:
  RecoveringLock<std::string> text_;
  // A character's four bytes beyond the most: pushed before the cut.
  static constexpr std::size_t kRoom = kMaxBytes + 4;
};

// The last run of non-white-space characters of `text` (Unicode White_Space);
// none when the text is empty or holds only white space. Punctuation belongs
// to the word.
std::optional<std::string> last_word(std::string_view text);

// The end of a typed text: the text without its trailing white space, how
// many white-space characters that was, and the last word of the rest (empty
// when nothing is left).
struct TypedEnd {
  std::string_view trimmed;
  std::size_t trailing = 0;
  std::string_view word;
};
TypedEnd typed_end(std::string_view text);

// The number of characters (scalar values) of a UTF-8 text.
std::size_t char_count(std::string_view text);

}  // namespace quillet::keyboard
