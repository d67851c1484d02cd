// Checks that the direct text paths of the record readers and writers give
// what the document paths give, on generated values and on generated damage
// to their texts; and a small generator of texts for the records to hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_write.h"
#include "core/record.h"

namespace quillet::core::testing {

// Texts with what a writer must escape, non-ASCII letters, and now and then a
// byte that is not UTF-8 when `broken` allows it.
class TextMaker {
 public:
  explicit TextMaker(std::uint32_t seed) : random_(seed) {}

  std::string text(bool broken = false) {
    static const std::vector<std::string> pieces = {"a",
                                                    "Z",
                                                    "0",
                                                    " ",
                                                    "sig",
                                                    "\"",
                                                    "\\",
                                                    "/",
                                                    "\n",
                                                    "\r",
                                                    "\t",
                                                    "\b",
                                                    "\f",
                                                    std::string(1, '\0'),
                                                    "\x01",
                                                    "\x1f",
                                                    "\x7f",
                                                    "é",
                                                    "\xE2\x82\xAC",
                                                    "\xF0\x9F\x98\x80",
                                                    "<b>",
                                                    "&amp;",
                                                    "{\"k\": [1]}"};
    std::string out;
    const int length = pick(0, 12);
    for (int i = 0; i < length; ++i) out += pieces[static_cast<std::size_t>(pick(0, 22))];
    if (broken && pick(0, 9) == 0)
      out.insert(static_cast<std::size_t>(pick(0, 1)) * out.size(), "\xC3");
    return out;
  }
  std::optional<std::string> maybe_text() {
    if (pick(0, 2) == 0) return std::nullopt;
    return text();
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out(static_cast<std::size_t>(pick(0, 3)));
    for (auto& t : out) t = text();
    return out;
  }
  bool coin() { return pick(0, 1) == 1; }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::uint64_t number() {
    switch (pick(0, 3)) {
      case 0:
        return 0;
      case 1:
        return static_cast<std::uint64_t>(pick(1, 1000));
      case 2:
        return 4294967295u;
      default:
        return std::uniform_int_distribution<std::uint64_t>()(random_);
    }
  }
  std::mt19937& engine() { return random_; }

 private:
  std::mt19937 random_;
};

// The text with one generated flaw: a byte dropped or put in, a line dropped,
// doubled or swapped with the next, a number or a value replaced.
inline std::string damaged(std::string text, TextMaker& maker) {
  static const std::vector<std::string> inserts = {
      "{", "}", "[", "]", ",", ":", "\"", "\\", " ", "0", "-", ".", "e", "n", "\xEF\xBB\xBF"};
  static const std::vector<std::string> numbers = {
      "-0", "1.0", "1e2", "-1", "00", "0.5", "4294967296", "18446744073709551616", "null", "\"7\""};
  const auto at = [&](std::size_t size) {
    return static_cast<std::size_t>(maker.pick(0, static_cast<int>(size)));
  };
  std::vector<std::string> lines;
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? end : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  const auto joined = [&] {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
  };
  switch (maker.pick(0, 7)) {
    case 0:
      if (!text.empty()) text.erase(at(text.size() - 1), 1);
      return text;
    case 1:
      text.insert(at(text.size()), inserts[at(inserts.size() - 1)]);
      return text;
    case 2: {
      if (lines.size() < 2) return text;
      const std::size_t i = at(lines.size() - 1);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      return joined();
    }
    case 3: {
      const std::size_t i = at(lines.size() - 1);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
      return joined();
    }
    case 4: {
      if (lines.size() < 2) return text;
      const std::size_t i = at(lines.size() - 2);
      std::swap(lines[i], lines[i + 1]);
      return joined();
    }
    case 5: {
      // A number, or a true or false, by another value.
      std::vector<std::size_t> starts;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const bool starts_number = (text[i] >= '0' && text[i] <= '9') && i > 0 &&
                                   (text[i - 1] == ' ' || text[i - 1] == ':' || text[i - 1] == '[');
        if (starts_number || text.compare(i, 4, "true") == 0 || text.compare(i, 5, "false") == 0) {
          starts.push_back(i);
        }
      }
      if (starts.empty()) return text;
      const std::size_t from = starts[at(starts.size() - 1)];
      std::size_t end = from;
      while (end < text.size() && text[end] != ',' && text[end] != '\n' && text[end] != ']' &&
             text[end] != '}') {
        ++end;
      }
      text.replace(from, end - from, numbers[at(numbers.size() - 1)]);
      return text;
    }
    case 6: {
      // A string value by null.
      const std::size_t colon = text.find(": \"", at(text.size()));
      if (colon == std::string::npos) return text;
      std::size_t end = colon + 3;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      text.replace(colon + 2, end + 1 - (colon + 2), "null");
      return text;
    }
    default:
      text.insert(at(text.size()), "\\ud800");
      return text;
  }
}

// Reading `text` straight and through the document agree: both give the same
// record or the same error text, and a record the direct path gives is the
// document's.
template <class T>
void expect_same_read(const std::string& text) {
  SCOPED_TRACE(text);
  const auto document = parse_record_via_document<T>(text);
  const auto read = parse_record<T>(text);
  ASSERT_EQ(read.ok(), document.ok())
      << (document.ok() ? read.error().text() : document.error().text());
  if (document.ok()) {
    EXPECT_TRUE(*read == *document);
  } else {
    EXPECT_EQ(read.error().text(), document.error().text());
  }
  if (const auto fast = parse_record_fast<T>(text)) {
    ASSERT_TRUE(document.ok());
    EXPECT_TRUE(*fast == *document);
  }
}

// Writing straight gives the document's bytes, indented and compact, or its
// error.
template <class T>
void expect_same_write(const T& value) {
  const auto document = to_file_text(write_value(value));
  const auto direct = file_text(value);
  ASSERT_EQ(direct.ok(), document.ok());
  if (document.ok()) {
    EXPECT_EQ(*direct, *document);
  } else {
    EXPECT_EQ(direct.error().text(), document.error().text());
  }
  const auto compact_document = to_compact(write_value(value));
  const auto compact = compact_text(value);
  ASSERT_EQ(compact.ok(), compact_document.ok());
  if (compact_document.ok()) {
    EXPECT_EQ(*compact, *compact_document);
  }
}

// Both checks on generated values and on damaged texts of them.
template <class T, class Make>
void expect_fast_paths_agree(Make make, int values, int damages_each, std::uint32_t seed) {
  TextMaker maker(seed);
  for (int i = 0; i < values; ++i) {
    const T value = make(maker);
    expect_same_write(value);
    const auto text = file_text(value);
    if (!text) continue;
    // What the writer wrote is always read straight from the text.
    EXPECT_TRUE(parse_record_fast<T>(*text)) << *text;
    expect_same_read<T>(*text);
    expect_same_read<T>(*compact_text(value));
    for (int d = 0; d < damages_each; ++d) expect_same_read<T>(damaged(*text, maker));
  }
}

}  // namespace quillet::core::testing
