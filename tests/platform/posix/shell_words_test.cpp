/*
 * Runs split_shell_words over a table of command lines and compares the words it returns, covering
 * quotes, backslashes, blanks and characters that a real shell would expand.
 */
#include "platform/posix/shell_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::platform::posix {
namespace {

TEST(ShellWords, SplitLikeAShellWithoutExpandingAnything) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  // Empty quotes make an empty word, while blank text makes none. Between double quotes a
  // backslash stays before "n" but disappears before a dollar sign, a quote or another backslash.
  // Unclosed quotes run to the end, and a lone last backslash is kept.
  for (const auto& c : std::vector<Case>{
           {"", {}},
           {"  \t ", {}},
           {"a b\tc\nd", {"a", "b", "c", "d"}},
           {"  lead  trail  ", {"lead", "trail"}},
           {"'two words' \"and more\"", {"two words", "and more"}},
           {"''", {""}},
           {"a '' b", {"a", "", "b"}},
           {"pre'mid dle'post", {"premid dlepost"}},
           {"'it'\\''s'", {"it's"}},
           {"\"a \\\" b\"", {"a \" b"}},
           {"\"keep \\n and \\$x \\\\\"", {"keep \\n and $x \\"}},
           {"one\\ word", {"one word"}},
           {"$HOME ~ *.txt $(rm -rf /) `id` ; | && >out",
            {"$HOME", "~", "*.txt", "$(rm", "-rf", "/)", "`id`", ";", "|", "&&", ">out"}},
           {"line\\\ncontinued", {"linecontinued"}},
           {"'open quote runs on", {"open quote runs on"}},
           {"\"open double", {"open double"}},
           {"trailing\\", {"trailing\\"}},
           {"C:\\\\Tools\\\\app.exe --flag=x", {"C:\\Tools\\app.exe", "--flag=x"}},
           {"naïve 'ünïcode'", {"naïve", "ünïcode"}},
       }) {
    EXPECT_EQ(split_shell_words(c.text), c.words) << c.text;
  }
}

}  // namespace
}  // namespace quillet::platform::posix
