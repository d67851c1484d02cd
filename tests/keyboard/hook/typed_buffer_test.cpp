#include "keyboard/hook/typed_buffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log.h"

namespace quillet::keyboard {
namespace {

void type_into(TypedBuffer& buffer, std::u32string_view text) {
  for (char32_t c : text) {
    buffer.push_typed_char(c);
  }
}

TEST(TypedBuffer, KeepsTheLastHundredAsciiBytes) {
  TypedBuffer buffer;
  std::u32string typed;
  for (int i = 0; i < 101; ++i) {
    typed += static_cast<char32_t>(U'a' + i % 26);
  }
  type_into(buffer, typed);
  const std::string text = buffer.read_typed_buffer();
  ASSERT_EQ(text.size(), 100u);
  EXPECT_EQ(text.front(), 'b');
  EXPECT_EQ(text.back(), static_cast<char>('a' + 100 % 26));
}

TEST(TypedBuffer, CutsAtACharacterBoundary) {
  {
    // 99 ASCII bytes and a two-byte 'é': the first byte goes.
    TypedBuffer buffer;
    type_into(buffer, std::u32string(99, U'x'));
    buffer.push_typed_char(U'\u00E9');
    EXPECT_EQ(buffer.read_typed_buffer(), std::string(98, 'x') + "\u00E9");
    // A further 'é' makes 102 bytes; the cut at byte 2 is a boundary.
    buffer.push_typed_char(U'\u00E9');
    EXPECT_EQ(buffer.read_typed_buffer(), std::string(96, 'x') + "\u00E9\u00E9");
  }
  {
    // '€' and 97 ASCII bytes, then 'a': the cut at byte 1 falls inside '€',
    // so the whole '€' goes and 98 bytes remain.
    TypedBuffer buffer;
    buffer.push_typed_char(U'\u20AC');
    type_into(buffer, std::u32string(97, U'y'));
    buffer.push_typed_char(U'a');
    EXPECT_EQ(buffer.read_typed_buffer(), std::string(97, 'y') + "a");
  }
  {
    // Emoji only: 25 fill 100 bytes; the 26th pushes out exactly the first.
    TypedBuffer buffer;
    type_into(buffer, std::u32string(25, U'\U0001F600'));
    EXPECT_EQ(buffer.read_typed_buffer().size(), 100u);
    buffer.push_typed_char(U'\U0001F680');
    std::string expected;
    for (int i = 0; i < 24; ++i) expected += "\U0001F600";
    expected += "\U0001F680";
    EXPECT_EQ(buffer.read_typed_buffer(), expected);
    // 'b' then needs one byte; the cut inside the first emoji drops all of it.
    buffer.push_typed_char(U'b');
    EXPECT_EQ(buffer.read_typed_buffer().size(), 97u);
    EXPECT_EQ(buffer.read_typed_buffer().substr(0, 4), "\U0001F600");
  }
}

TEST(TypedBuffer, PopRemovesOneScalarValue) {
  TypedBuffer buffer;
  buffer.pop_typed_char();
  EXPECT_EQ(buffer.read_typed_buffer(), "");
  type_into(buffer, U"ab\u20AC");
  buffer.pop_typed_char();
  EXPECT_EQ(buffer.read_typed_buffer(), "ab");
  // A letter and its combining accent are two scalar values.
  type_into(buffer, U"e\u0301\U0001F600");
  buffer.pop_typed_char();
  EXPECT_EQ(buffer.read_typed_buffer(), "abe\u0301");
  buffer.pop_typed_char();
  EXPECT_EQ(buffer.read_typed_buffer(), "abe");
  buffer.clear_typed_buffer();
  EXPECT_EQ(buffer.read_typed_buffer(), "");
}

// What the user typed may have been a password: the bytes that leave the text
// are zeroed in its room, whichever way they leave.
TEST(TypedBuffer, LeavesNothingOfWhatLeftTheTextBehindIt) {
  const auto room_after_text = [](TypedBuffer& buffer) {
    auto text = buffer.write_lock_typed_buffer();
    return std::string(text->data() + text->size(), text->capacity() - text->size());
  };
  struct Case {
    const char* name;
    void (*leave)(TypedBuffer&);
  };
  for (const Case& c : {
           Case{"cleared", [](TypedBuffer& b) { b.clear_typed_buffer(); }},
           Case{"backspaced",
                [](TypedBuffer& b) {
                  for (int i = 0; i < 30; ++i) b.pop_typed_char();
                }},
           Case{"pushed out", [](TypedBuffer& b) { type_into(b, std::u32string(100, U'x')); }},
       }) {
    SCOPED_TRACE(c.name);
    TypedBuffer buffer;
    type_into(buffer, U"Sw0rdfish-and-more-Sw0rdfish");
    c.leave(buffer);
    EXPECT_EQ(room_after_text(buffer).find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(buffer.read_typed_buffer().find("Sw0rd"), std::string::npos);
  }
}

TEST(TypedBuffer, StaysUsableAfterAWriterFailed) {
  core::LogCapture log;
  TypedBuffer buffer;
  type_into(buffer, U"abc");
  try {
    auto text = buffer.write_lock_typed_buffer();
    text->push_back('d');
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(log.err_lines().empty());

  EXPECT_EQ(buffer.read_typed_buffer(), "abcd");
  buffer.push_typed_char(U'e');
  EXPECT_EQ(buffer.read_typed_buffer(), "abcde");
  EXPECT_EQ(log.err_lines(), (std::vector<std::string>{
                                 "[Buffer] Lock was poisoned (read), recovering...",
                                 "[Buffer] Lock was poisoned, recovering...",
                                 "[Buffer] Lock was poisoned (read), recovering...",
                             }));
}

TEST(LastWord, SplitsAtUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"hello world", "world"},
      {"hello world  ", "world"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"tab\tsep", "sep"},
      {"ok, see you.", "you."},
      {"one", "one"},
      {"line\nnext\r\n", "next"},
      {"nbsp\u00A0word", "word"},
      {"ideographic\u3000\u5B57", "\u5B57"},
      {"narrow\u202Fnbsp\u2029", "nbsp"},
      // Zero-width space is not white space.
      {"zero\u200Bwidth", "zero\u200Bwidth"},
      {"caf\u00E9 cr\u00E8me\u2003", "cr\u00E8me"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(last_word(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace quillet::keyboard
