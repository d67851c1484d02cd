/*
 * Checks the text of the JavaScript sent to a page. Selectors and values must come out as JSON
 * string literals inside fixed scripts, and a caller's code must be sorted into functions, which
 * get wrapped in a call, and expressions, which stay as they are. The tests compare strings and
 * run no script.
 */
#include "browser/page_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::browser {
namespace {

TEST(PageScripts, ValuesGoInAsJsonStringLiterals) {
  EXPECT_EQ(js_string("plain"), "\"plain\"");
  EXPECT_EQ(js_string("it's \"quoted\" \\ and\nnew"), R"("it's \"quoted\" \\ and\nnew")");
  EXPECT_EQ(js_string("</script>\u2028"), "\"</script>\u2028\"");
  // The selector's single backslash is doubled in the literal, so the page's parser gives back the
  // selector as it was passed.
  EXPECT_EQ(check_state_script("input[name='a\\'); alert(1); //']"),
            R"(document.querySelector("input[name='a\\'); alert(1); //']")?.checked || false)");
  EXPECT_EQ(
      scroll_to_script("#end"),
      R"(document.querySelector("#end")?.scrollIntoView({ behavior: 'smooth', block: 'center' }))");
  EXPECT_EQ(get_attribute_function("data-x\"); steal(); (\""),
            R"(function() { return this.getAttribute("data-x\"); steal(); (\""); })");
}

// The arrow function keeps the const out of the page's global scope, where a second run would fail
// on declaring it again. The change event is sent by hand because setting a value from script
// fires none.
TEST(PageScripts, SelectRunsInAScopeOfItsOwn) {
  EXPECT_EQ(select_script("#c", "it's"),
            "(() => {\n"
            "                const select = document.querySelector(\"#c\");\n"
            "                if (select) {\n"
            "                    select.value = \"it's\";\n"
            "                    select.dispatchEvent(new Event('change', { bubbles: true }));\n"
            "                }\n"
            "                })()");
}

TEST(PageScripts, FunctionsAreCalledAndExpressionsEvaluated) {
  struct Case {
    const char* code;
    bool function;
  };
  for (const auto& c : std::vector<Case>{
           {"function() { return 1; }", true},
           {"  function named(a) { return a; }", true},
           {"async function() { return 1; }", true},
           {"() => 42", true},
           {"async () => { await 1; }", true},
           {"(a, b) => a + b", true},
           {"x => x * 2", true},
           {"async x => x", true},
           {"(() => 1)()", false},
           {"document.title", false},
           {"functionName()", false},
           {"1 + 1", false},
           {"return 5", false},
           {"", false},
           {"var f = () => 1; f()", false},
       }) {
    EXPECT_EQ(is_function_text(c.code), c.function) << c.code;
  }
  EXPECT_EQ(evaluation_expression("document.title"), "document.title");
  // The newline ends the trailing line comment; without it the closing brackets and the call would
  // be part of that comment.
  EXPECT_EQ(evaluation_expression("() => 1 // done"), "(() => 1 // done\n)()");
}

}  // namespace
}  // namespace quillet::browser
