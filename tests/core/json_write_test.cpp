/*
 * Checks that a record turns into the same JSON text whichever way it is written. One way builds a
 * document with write_record and prints it with to_file_text or to_compact; the other sends the
 * record straight to text with write_json_text or json::TextWriter. A fixture file pins the
 * indented text byte for byte, and the document's text then serves as the expected value for the
 * direct writers, into a string and into a FileOut. Each test builds its own values, so the order
 * in which they run does not matter.
 */
#include "core/json_write.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/record.h"

namespace quillet::core {
namespace {

struct Window {
  std::string title;
  std::string class_name;
  static auto describe() {
    using namespace fields;
    return record<Window>("Window", field("title", &Window::title),
                          field("className", &Window::class_name));
  }
};

// `title` and `note` are both optional but differ when absent: `title` is left out of the text,
// while WriteAbsent::null has `note` written as null.
struct Written {
  std::string id;
  std::string name;
  std::optional<std::string> title;
  std::vector<std::string> tags;
  std::map<std::string, std::string> map;
  std::vector<Window> windows;
  std::optional<std::string> note;
  std::uint32_t count = 0;
  std::int32_t offset = 0;
  bool disabled = false;

  static auto describe() {
    using namespace fields;
    // Keys are written in this order, so moving or renaming an entry changes the text and breaks
    // the comparison with written.json.
    return record<Written>("Written", field("id", &Written::id), field("name", &Written::name),
                           optional("title", &Written::title), field("tags", &Written::tags),
                           field("map", &Written::map), field("windows", &Written::windows),
                           optional("note", &Written::note, WriteAbsent::null),
                           field("count", &Written::count), field("offset", &Written::offset),
                           field("disabled", &Written::disabled, false));
  }
};

std::string read_fixture(const std::string& name) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
  // string, which the caller sees as a mismatch or a parse error.
  std::ifstream in(std::string(QUILLET_FIXTURES) + "/core/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

Written sample() {
  Written w;
  // The zero byte is appended as a char because a literal added to a string ends at its first zero
  // byte, which would lose the rest.
  w.id = std::string("q\"b\\s\b\f\n\r\t") + '\0' + "\x01\x1f/";
  w.name = "Grüße — 日本語 😀";
  w.windows = {{"t", "c"}, {"", "d"}};
  w.count = 4294967295u;
  w.offset = -5;
  w.disabled = true;
  return w;
}

// The file text of `value` as a FileOut writes it (into a file in memory).
Status written_through_file_out(const Written& value, std::string& text) {
  const int fd = ::memfd_create("written", MFD_CLOEXEC);
  if (fd < 0) return os_error(errno);
  Status written;
  {
    FileOut out(fd);
    written = write_json_text(out, value, /*indented=*/true);
    // The flush runs even after a failed write, but its error is taken only if the write
    // succeeded, so the first failure is the one returned.
    if (Status flushed = out.flush(); written && !flushed) written = flushed;
  }
  char block[65536];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return written;
}

TEST(JsonWrite, FileTextMatchesFixtureByteForByte) {
  auto text = to_file_text(write_record(sample()));
  ASSERT_TRUE(text.ok()) << text.error().text();
  EXPECT_EQ(*text, read_fixture("written.json"));
}

TEST(JsonWrite, FileTextReadsBackToTheSameRecord) {
  auto back = parse_record<Written>(read_fixture("written.json"));
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->id, sample().id);
  EXPECT_EQ(back->name, sample().name);
  EXPECT_FALSE(back->note.has_value());
  EXPECT_EQ(*to_file_text(write_record(*back)), read_fixture("written.json"));
}

TEST(JsonWrite, CompactForm) {
  Window w{"a\tb", "ü"};
  EXPECT_EQ(*to_compact(write_record(w)), R"({"title":"a\tb","className":"ü"})");
  EXPECT_EQ(*to_compact(nlohmann::ordered_json::array()), "[]");
  EXPECT_EQ(*to_file_text(nlohmann::ordered_json::object()), "{}");
}

TEST(JsonWrite, InvalidUtf8IsAnErrorNotAThrow) {
  // The first text has a two-byte lead followed by a plain `(`, the second a byte that never
  // occurs in UTF-8, the third an encoded surrogate, U+D800.
  for (const char* bad : {"\xC3\x28", "abc\xFF", "\xED\xA0\x80"}) {
    Window w{bad, "c"};
    auto file = to_file_text(write_record(w));
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().text(), "JSON writer: a text is not valid UTF-8");
    EXPECT_FALSE(to_compact(write_record(w)).ok());
  }
}

// Texts are taken eight bytes at a time, and a file is lent room to write a
// text with what stands around it at once. A byte that needs an escape, one
// above ASCII, or one that breaks UTF-8, at every place around those blocks,
// in keys and values, deep or not: the text written into a string and into a
// file is what the document's dump gives, or both refuse it as the dump does.
TEST(JsonWrite, TextsAroundEveryBlockEdgeAreWrittenAsTheDocumentWritesThem) {
  // The last four pieces are not valid UTF-8: a lead byte with no continuation, a surrogate, a
  // lead followed by `(`, and a code point above U+10FFFF. The zero byte needs the counted
  // constructor, since a literal would give an empty string.
  const std::vector<std::string> odd = {"\"",
                                        "\\",
                                        "\n",
                                        std::string(1, '\0'),
                                        "\x1f",
                                        "\x7f",
                                        "\xC3\xA9",
                                        "\xE2\x82\xAC",
                                        "\xF0\x9F\x98\x80",
                                        "\xC3",
                                        "\xED\xA0\x80",
                                        "\xC3\x28",
                                        "\xF4\x90\x80\x80"};
  const auto checked = [&](const Written& value) {
    const auto document = to_file_text(write_record(value));
    std::string into_string;
    const Status as_string = write_json_text(into_string, value, /*indented=*/true);
    std::string into_file;
    const Status as_file = written_through_file_out(value, into_file);
    ASSERT_EQ(as_string.ok(), document.ok());
    ASSERT_EQ(as_file.ok(), document.ok());
    // After a refusal only the refusal itself is compared; whatever was written before it has no
    // document text to match.
    if (!document.ok()) return;
    EXPECT_EQ(into_string, *document);
    EXPECT_EQ(into_file, *document);
    std::string compact;
    ASSERT_TRUE(write_json_text(compact, value, /*indented=*/false).ok());
    EXPECT_EQ(compact, *to_compact(write_record(value)));
  };
  for (const std::string& piece : odd) {
    // With 7 letters before it, a two-byte character has its first byte at the end of the first
    // eight and its second at the start of the next. Up to 17 letters before and 9 after move each
    // piece across further edges.
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after = 0; after <= 9; ++after) {
        const std::string text = std::string(before, 'a') + piece + std::string(after, 'b');
        SCOPED_TRACE(testing::PrintToString(text));
        Written value;
        value.name = text;
        value.tags = {text, std::string(before + after, 'c')};
        value.map = {{text, text}};
        checked(value);
      }
    }
  }
  // Longer texts than the room a file lends at once, and deeper than the
  // indentation written in one piece.
  Written large;
  large.name = std::string(70000, 'x') + "\n\"" + std::string(20000, 'y');
  large.tags = {std::string(11000, '\x01'), std::string(10920, '\x01'), std::string(10923, 'q')};
  checked(large);
  nlohmann::ordered_json deep = "leaf\twith a tab";
  for (int level = 0; level < 40; ++level) {
    deep = level % 2 ? nlohmann::ordered_json{{"k", deep}, {"n", level}}
                     : nlohmann::ordered_json::array({deep, "x"});
  }
  // The tokens of the document, as the record writers give them.
  const auto tokens = [](auto& writer, const nlohmann::ordered_json& value,
                         const auto& self) -> void {
    // The lambda receives itself as `self`, because it has no name of its own to recurse by.
    if (value.is_object()) {
      writer.begin_object();
      for (const auto& [key, member] : value.items()) {
        writer.key(key);
        self(writer, member, self);
      }
      writer.end_object();
    } else if (value.is_array()) {
      writer.begin_array();
      for (const auto& element : value) self(writer, element, self);
      writer.end_array();
    } else if (value.is_string()) {
      writer.string(value.get<std::string>());
    } else {
      writer.integer(value.get<int>());
    }
  };
  for (const bool indented : {true, false}) {
    std::string deep_text;
    json::TextWriter<std::string> writer(deep_text, indented);
    tokens(writer, deep, tokens);
    EXPECT_EQ(deep_text, indented ? *to_file_text(deep) : *to_compact(deep));
  }
}

}  // namespace
}  // namespace quillet::core
