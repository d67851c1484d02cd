/*
 * Splits a text into words in one pass from left to right. Quoted, escaped and plain pieces are
 * appended to the same open word until a blank outside quotes ends it, so a'b c'd gives the single
 * word "ab cd".
 */
#include "platform/posix/shell_words.h"

#include <optional>

namespace quillet::platform::posix {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string> split_shell_words(std::string_view text) {
  std::vector<std::string> words;
  std::optional<std::string> word;  // none between words; "" after an empty ''
  std::size_t i = 0;
  // Opens a word on first use, even if nothing is appended; this is how '' and "" become empty
  // arguments while a run of blanks yields none.
  const auto current = [&word]() -> std::string& {
    if (!word) word.emplace();
    return *word;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (is_blank(c)) {
      if (word) words.push_back(std::move(*word));
      // A moved-from optional still holds a value, so without the reset the next blank would push
      // another word.
      word.reset();
      ++i;
    } else if (c == '\\') {
      if (i + 1 == text.size()) {
        current() += c;
        ++i;
      } else if (text[i + 1] == '\n') {
        i += 2;  // a line continuation joins the two lines
      } else {
        current() += text[i + 1];
        i += 2;
      }
    } else if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      const std::size_t stop = end == std::string_view::npos ? text.size() : end;
      current() += text.substr(i + 1, stop - i - 1);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '"') {
      std::string& out = current();
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size()) {
          const char next = text[i + 1];
          if (next == '\n') {
            i += 2;
            continue;
          }
          if (next == '$' || next == '`' || next == '"' || next == '\\') {
            out += next;
            i += 2;
            continue;
          }
        }
        // A backslash before another character, as in "\d", is kept here, and the d follows in the
        // next round.
        out += text[i++];
      }
      if (i < text.size()) ++i;  // the closing quote
    } else {
      current() += c;
      ++i;
    }
  }
  if (word) words.push_back(std::move(*word));
  return words;
}

}  // namespace quillet::platform::posix
