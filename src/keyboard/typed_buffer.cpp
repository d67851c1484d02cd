/*
 * Keeps the typed text as one UTF-8 string behind a lock: edits run under the write guard, and a
 * read returns a copy. A lock that an earlier holder abandoned is logged and then used as it is,
 * so typing goes on. The last word of a text is found by a separate walk, character by character.
 */
#include "keyboard/typed_buffer.h"

#include "core/log.h"
#include "core/unicode.h"

namespace quillet::keyboard {

using core::append_utf8;
using core::is_white_space;
using core::last_char_start;
using core::next_char_boundary;
using core::Scalar;
using core::scalar_at;

TypedBuffer::WriteGuard TypedBuffer::write_lock_typed_buffer() {
  WriteGuard guard = text_.write();
  if (guard.was_abandoned()) {
    core::log_err(core::LogTag::buffer, "Lock was poisoned, recovering...");
  }
  return guard;
}

void TypedBuffer::push_typed_char(char32_t c) {
  WriteGuard text = write_lock_typed_buffer();
  append_utf8(*text, c);
  if (text->size() > kMaxBytes) {
    // Drops the oldest text, but only whole characters: with 2 bytes too many and a three-byte
    // character in front, a cut at 2 would split it, so 3 bytes go.
    text->erase(0, next_char_boundary(*text, text->size() - kMaxBytes));
  }
}

void TypedBuffer::pop_typed_char() {
  WriteGuard text = write_lock_typed_buffer();
  text->erase(last_char_start(*text));
}

void TypedBuffer::clear_typed_buffer() {
  WriteGuard text = write_lock_typed_buffer();
  text->clear();
}

std::string TypedBuffer::read_typed_buffer() const {
  auto text = text_.read();
  if (text.was_abandoned()) {
    core::log_err(core::LogTag::buffer, "Lock was poisoned (read), recovering...");
  }
  return *text;
}

std::optional<std::string> last_word(std::string_view text) {
  std::optional<std::string_view> last;
  std::size_t word_start = std::string_view::npos;
  std::size_t pos = 0;
  while (const std::optional<Scalar> c = scalar_at(text, pos)) {
    if (!is_white_space(c->value)) {
      if (word_start == std::string_view::npos) {
        word_start = pos;
      }
    } else if (word_start != std::string_view::npos) {
      // White space closes the word and it is kept here, so trailing space does not lose it: "ab
      // cd " gives "cd".
      last = text.substr(word_start, pos - word_start);
      word_start = std::string_view::npos;
    }
    pos += c->length;
  }
  if (word_start != std::string_view::npos) {
    last = text.substr(word_start);
  }
  if (!last) {
    return std::nullopt;
  }
  return std::string(*last);
}

}  // namespace quillet::keyboard
