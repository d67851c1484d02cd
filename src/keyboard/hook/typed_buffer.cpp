/*
 * Keeps the recently typed text under a lock, and splits such a text into its last word and
 * trailing white space. The writers take the write lock and remove text through erase_wiped, which
 * also clears the bytes left behind. The free functions take no lock and are meant for a copy from
 * read_typed_buffer.
 */
#include "keyboard/hook/typed_buffer.h"

#include <string.h>

#include <algorithm>

#include "core/log.h"
#include "core/unicode.h"

namespace quillet::keyboard {

using core::append_utf8;
using core::is_white_space;
using core::last_char_start;
using core::next_char_boundary;
using core::Scalar;
using core::scalar_at;

TypedBuffer::TypedBuffer() {
  WriteGuard text = text_.write();
  // Filling the string makes it allocate all its room now; clear sets the length to 0 but keeps
  // the capacity.
  text->assign(kRoom, '\0');
  text->clear();
}

TypedBuffer::WriteGuard TypedBuffer::write_lock_typed_buffer() {
  WriteGuard guard = text_.write();
  if (guard.was_abandoned()) {
    core::log_err(core::LogTag::buffer, "Lock was poisoned, recovering...");
  }
  return guard;
}

namespace {

// Removes the bytes and zeroes the room they leave behind the text: what was
// typed may have been a password.
void erase_wiped(std::string& text, std::size_t at, std::size_t count) {
  const std::size_t size = text.size();
  text.erase(at, count);
  // Erasing the first 3 of 10 bytes moves 7 forward and leaves 3 stale ones, which are zeroed
  // here. Unlike a plain memset, explicit_bzero is not optimised away.
  explicit_bzero(text.data() + text.size(), size - text.size());
}

}  // namespace

void TypedBuffer::push_typed_char(char32_t c) {
  WriteGuard text = write_lock_typed_buffer();
  append_utf8(*text, c);
  // A three-byte character pushed at 99 bytes gives 102, so the cut is sought from byte 2; inside
  // a character it moves on by up to three bytes.
  if (text->size() > kMaxBytes) {
    erase_wiped(*text, 0, next_char_boundary(*text, text->size() - kMaxBytes));
  }
}

void TypedBuffer::pop_typed_char() {
  WriteGuard text = write_lock_typed_buffer();
  erase_wiped(*text, last_char_start(*text), std::string::npos);
}

void TypedBuffer::clear_typed_buffer() {
  WriteGuard text = write_lock_typed_buffer();
  erase_wiped(*text, 0, std::string::npos);
}

std::string TypedBuffer::read_typed_buffer() const {
  auto text = text_.read();
  if (text.was_abandoned()) {
    core::log_err(core::LogTag::buffer, "Lock was poisoned (read), recovering...");
  }
  return *text;
}

std::optional<std::string> last_word(std::string_view text) {
  const std::string_view word = typed_end(text).word;
  if (word.empty()) return std::nullopt;
  return std::string(word);
}

namespace {

// `end` must be above 0 and on a character boundary; the loops below test the first and step by
// whole characters to keep the second.
char32_t char_before(std::string_view text, std::size_t end) {
  const std::size_t start = core::last_char_start(text.substr(0, end));
  return core::scalar_at(text, start)->value;
}

}  // namespace

// Walks back over the white space, then over the word: "say hi" with two spaces after it gives
// trailing 2 and the word "hi". The views point into `text`, which must outlive them.
TypedEnd typed_end(std::string_view text) {
  TypedEnd t;
  std::size_t end = text.size();
  while (end > 0 && is_white_space(char_before(text, end))) {
    end = core::last_char_start(text.substr(0, end));
    ++t.trailing;
  }
  t.trimmed = text.substr(0, end);
  std::size_t word = end;
  while (word > 0 && !is_white_space(char_before(t.trimmed, word))) {
    word = core::last_char_start(t.trimmed.substr(0, word));
  }
  t.word = t.trimmed.substr(word);
  return t;
}

std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    // Skips continuation bytes (10xxxxxx), so a character counts once, at its first byte.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

}  // namespace quillet::keyboard
