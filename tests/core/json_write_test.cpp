#include "core/json_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
    return record<Written>("Written", field("id", &Written::id), field("name", &Written::name),
                           optional("title", &Written::title), field("tags", &Written::tags),
                           field("map", &Written::map), field("windows", &Written::windows),
                           optional("note", &Written::note, WriteAbsent::null),
                           field("count", &Written::count), field("offset", &Written::offset),
                           field("disabled", &Written::disabled, false));
  }
};

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLET_FIXTURES) + "/core/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

Written sample() {
  Written w;
  w.id = std::string("q\"b\\s\b\f\n\r\t") + '\0' + "\x01\x1f/";
  w.name = "Grüße — 日本語 😀";
  w.windows = {{"t", "c"}, {"", "d"}};
  w.count = 4294967295u;
  w.offset = -5;
  w.disabled = true;
  return w;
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
  for (const char* bad : {"\xC3\x28", "abc\xFF", "\xED\xA0\x80"}) {
    Window w{bad, "c"};
    auto file = to_file_text(write_record(w));
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().text(), "JSON writer: a text is not valid UTF-8");
    EXPECT_FALSE(to_compact(write_record(w)).ok());
  }
}

}  // namespace
}  // namespace quillet::core
