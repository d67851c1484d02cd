/*
 * Pins down which JSON texts are accepted as browser configurations and actions, the error text
 * for those refused, and the compact JSON written back. Input tables go through expect_reads,
 * where an empty message means the read must succeed. Other tables go through rewritten, which
 * parses a text and writes it again, so defaults and key order show up in the result. The last
 * test calls the parser and writer directly because it also checks the variant index of each
 * action. The tests share no mutable state and can run in any order.
 */
#include "storage/browser_config.h"

#include <gtest/gtest.h>

#include "core/support/record_cases.h"

namespace quillet::storage {
namespace {

using core::testing::expect_reads;
using core::testing::rewritten;

// The names stand in variant index order, which the numeric tags below rely on: `click` is third
// here and is also what tag 2 reads as. A new kind therefore has to be added here, in the table of
// EveryKindRoundTrips, and in the limit of 16 quoted by the index error.
constexpr const char* kAllKinds =
    "unknown variant `Click`, expected one of `navigate`, `wait_for`, `click`, `type`, `clear`, "
    "`press`, `get_text`, `get_attribute`, `delay`, `script`, `screenshot`, `select`, `check`, "
    "`scroll_to`, `focus`, `hover`";

// In object form the key order is free, unknown keys are skipped whatever they hold, and only
// start_url and actions are required. A null is fine for chrome_path but not for headless, so null
// is not a general way to ask for a default. A key given twice is an error even when its first
// value was null. Width is limited to u32: 4294967295 passes and 4294967296 fails.
TEST(BrowserConfig, Reading) {
  // The array form goes by position: start_url, headless, actions, close_after, chrome_path,
  // width, height. The first three must be present and the last four may be cut off from the end,
  // so three and seven elements pass while one and eight fail. An error inside an action surfaces
  // unchanged as the error of the whole configuration.
  expect_reads<BrowserConfig>({
      {R"({"start_url":"","actions":[]})", ""},
      {R"({"actions":[],"start_url":"u","x":{"y":[1]}})", ""},
      {R"({"actions":[]})", "missing field `start_url`"},
      {R"({"start_url":"u"})", "missing field `actions`"},
      {R"({"start_url":"u","actions":[],"chrome_path":null})", ""},
      {R"({"start_url":"u","actions":[],"width":4294967295})", ""},
      {R"({"start_url":"u","actions":[],"width":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"start_url":"u","actions":[],"width":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"start_url":"u","actions":[],"width":1280.5})",
       "invalid type: floating point `1280.5`, expected u32"},
      {R"({"start_url":"u","actions":[],"height":"800"})",
       "invalid type: string \"800\", expected u32"},
      {R"({"start_url":"u","actions":[],"headless":null})",
       "invalid type: null, expected a boolean"},
      {R"({"start_url":"u","actions":[],"chrome_path":null,"chrome_path":"c"})",
       "duplicate field `chrome_path`"},
      {R"(["u",false,[]])", ""},
      {R"(["u",false,[],true,null,1,2])", ""},
      {R"(["u"])", "invalid length 1, expected struct BrowserConfig with 7 elements"},
      {R"(["u",false,[],true,null,1,2,3])",
       "invalid length 8, expected struct BrowserConfig with 7 elements"},
      {R"(null)", "invalid type: null, expected struct BrowserConfig"},
      {R"({"start_url":"u","actions":[{"action":"delay"}]})", "missing field `ms`"},
      {R"({"start_url":"u","actions":[{"action":"click","selector":"a"},"click"]})",
       "invalid type: string \"click\", expected internally tagged enum BrowserAction"},
  });
}

// Output has one fixed key order and contains every key, including a null chrome_path, no matter
// what the input left out.
TEST(BrowserConfig, WritesAllSevenKeysWithDefaults) {
  // The input names actions before start_url, so the expected text also shows that input order is
  // not carried over.
  EXPECT_EQ(rewritten<BrowserConfig>(R"({"actions":[],"start_url":"https://a"})"),
            R"({"start_url":"https://a","headless":false,"actions":[],"close_after":true,)"
            R"("chrome_path":null,"width":1280,"height":800})");
  // Three positional elements must end in the same defaults as the object form: close_after true,
  // no chrome_path, 1280 by 800.
  EXPECT_EQ(rewritten<BrowserConfig>(R"(["u",false,[]])"),
            R"({"start_url":"u","headless":false,"actions":[],"close_after":true,)"
            R"("chrome_path":null,"width":1280,"height":800})");
  // Each optional value differs from its default here, and width 1 and height 2 differ from each
  // other, so a swapped or ignored position would show.
  EXPECT_EQ(rewritten<BrowserConfig>(R"(["u",true,[],false,"/c",1,2])"),
            R"({"start_url":"u","headless":true,"actions":[],"close_after":false,)"
            R"("chrome_path":"/c","width":1,"height":2})");
}

// The tag may be a name, matched with exact case, or an index from 0 to 15. Thus 2 reads as click,
// 15 as hover, and 16 is out of range, while -1 and 1.0 are refused as the wrong type. The tag may
// follow other keys. Keys that the chosen kind does not have are skipped unchecked, which is why
// click accepts a timeout_ms of [1,2].
TEST(BrowserAction, Reading) {
  // In array form the first element is the tag and the rest are that kind's fields by position.
  // Length errors count only the rest, so ["delay"] reports length 0. An optional last field may
  // be absent, as with wait_for, screenshot and script. An empty array lacks even the tag and gets
  // the missing `action` message. Numbers are judged by how they are written: 1e3 is a floating
  // point value and fails for a u64.
  expect_reads<BrowserAction>({
      {R"({"action":"wait_for","selector":"#a","timeout_ms":0})", ""},
      {R"({"action":"wait_for","selector":"#a","timeout_ms":18446744073709551615})", ""},
      {R"({"action":"wait_for","selector":"#a","timeout_ms":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"action":"wait_for","selector":"#a","timeout_ms":null})",
       "invalid type: null, expected u64"},
      {R"({"action":"delay"})", "missing field `ms`"},
      {R"({"action":"delay","ms":1e3})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"action":"get_text","selector":"a"})", "missing field `store_as`"},
      {R"({"action":"get_attribute","selector":"a","store_as":"v"})", "missing field `attribute`"},
      {R"({"action":"check","selector":"a","checked":null})",
       "invalid type: null, expected a boolean"},
      {R"({"selector":"a","action":"click"})", ""},
      {R"({"action":"click","selector":"a","timeout_ms":[1,2]})", ""},
      {R"({"action":"Click","selector":"a"})", kAllKinds},
      {R"({"action":2,"selector":"a"})", ""},
      {R"({"action":15,"selector":"a"})", ""},
      {R"({"action":16,"selector":"a"})",
       "invalid value: integer `16`, expected variant index 0 <= i < 16"},
      {R"({"action":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"action":1.0,"selector":"a"})",
       "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"action":null})", "invalid type: null, expected variant identifier"},
      {R"({"selector":"a"})", "missing field `action`"},
      {R"({"action":"click","action":"click","selector":"a"})", "duplicate field `action`"},
      {R"({"action":"click","selector":"a","selector":"b"})", "duplicate field `selector`"},
      {R"({"action":"script","code":"1","store_as":null,"store_as":"x"})",
       "duplicate field `store_as`"},
      {R"(["click","a"])", ""},
      {R"(["wait_for","a"])", ""},
      {R"(["screenshot"])", ""},
      {R"(["script","code"])", ""},
      {R"(["delay"])",
       "invalid length 0, expected struct variant BrowserAction::Delay with 1 element"},
      {R"(["get_attribute","a","b"])",
       "invalid length 2, expected struct variant BrowserAction::GetAttribute with 3 elements"},
      {R"(["click","a","b"])",
       "invalid length 2, expected struct variant BrowserAction::Click with 1 element"},
      {R"([])", "missing field `action`"},
      {R"("click")",
       "invalid type: string \"click\", expected internally tagged enum BrowserAction"},
      {R"(3)", "invalid type: integer `3`, expected internally tagged enum BrowserAction"},
      {R"(null)", "invalid type: null, expected internally tagged enum BrowserAction"},
  });
}

// A default replaces only an absent field: wait_for without timeout_ms is written with 5000, but
// an explicit 0 stays 0. A numeric tag comes back as its name, and a key the kind does not have,
// such as timeout_ms on click, is gone after rewriting.
TEST(BrowserAction, DefaultsAndFieldOrderOnWriting) {
  struct Case {
    const char* json;
    const char* written;
  } cases[] = {
      {R"({"selector":"#a","action":"wait_for"})",
       R"({"action":"wait_for","selector":"#a","timeout_ms":5000})"},
      {R"({"action":"wait_for","selector":"#a","timeout_ms":0})",
       R"({"action":"wait_for","selector":"#a","timeout_ms":0})"},
      {R"(["wait_for","#a"])", R"({"action":"wait_for","selector":"#a","timeout_ms":5000})"},
      {R"(["check","b"])", R"({"action":"check","selector":"b","checked":true})"},
      {R"(["screenshot"])", R"({"action":"screenshot","path":null})"},
      {R"(["script","c"])", R"({"action":"script","code":"c","store_as":null})"},
      {R"({"action":"script","code":"c"})", R"({"action":"script","code":"c","store_as":null})"},
      {R"({"action":"screenshot"})", R"({"action":"screenshot","path":null})"},
      {R"({"action":"check","selector":"b"})",
       R"({"action":"check","selector":"b","checked":true})"},
      {R"({"action":"click","selector":"a","timeout_ms":9})",
       R"({"action":"click","selector":"a"})"},
      {R"([2,"a"])", R"({"action":"click","selector":"a"})"},
  };
  // The input is added to the failure message because several rows expect the same output.
  for (const auto& c : cases) EXPECT_EQ(rewritten<BrowserAction>(c.json), c.written) << c.json;
}

// Every row is already in canonical form, with all fields present and in written order, so reading
// and writing must give back the identical text.
TEST(BrowserAction, EveryKindRoundTrips) {
  // Row order is part of the test, since a row's position is compared with the variant index. The
  // rows also cover escaped quotes, an escaped newline and the largest u64, which would lose
  // digits if it passed through a double.
  const char* written[] = {
      R"({"action":"navigate","url":"https://example.org/?q=\"x\""})",
      R"({"action":"wait_for","selector":"#login","timeout_ms":250})",
      R"({"action":"click","selector":"button[type=submit]"})",
      R"({"action":"type","selector":"#user","text":"jane\n"})",
      R"({"action":"clear","selector":"#user"})",
      R"({"action":"press","key":"Enter"})",
      R"({"action":"get_text","selector":"h1","store_as":"title"})",
      R"({"action":"get_attribute","selector":"a","attribute":"href","store_as":"link"})",
      R"({"action":"delay","ms":18446744073709551615})",
      R"({"action":"script","code":"document.title","store_as":"t"})",
      R"({"action":"screenshot","path":"/tmp/page.png"})",
      R"({"action":"select","selector":"#country","value":"fr"})",
      R"({"action":"check","selector":"#agree","checked":false})",
      R"({"action":"scroll_to","selector":"footer"})",
      R"({"action":"focus","selector":"#search"})",
      R"({"action":"hover","selector":"nav"})",
  };
  for (std::size_t i = 0; i < std::size(written); ++i) {
    SCOPED_TRACE(written[i]);
    auto action = core::parse_record<BrowserAction>(written[i]);
    // The lines below dereference the result, so a parse failure has to end the test here.
    ASSERT_TRUE(action.ok()) << action.error().text();
    // Catches a reordering of the variants, which would change the meaning of numeric tags while
    // the names still round-trip.
    EXPECT_EQ(action->action.index(), i);
    EXPECT_EQ(*core::to_compact(core::write_record(*action)), written[i]);
  }
}

}  // namespace
}  // namespace quillet::storage
