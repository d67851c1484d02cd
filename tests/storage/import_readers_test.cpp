/*
 * Checks the readers that turn the text of a JSON, Beeftext or CSV import file into ImportEntry
 * values, with no store involved. Tables of inputs run through one shared loop that compares
 * either the entries, in order, or the exact error text. The JSON and Beeftext readers work in two
 * steps, a parse that can fail and a conversion that takes over the parsed value, while CSV text
 * becomes entries in one call. The CSV path is also taken apart: splitting into records, decoding
 * the bytes of the file, and the marker search that tells HTML from plain text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/import_csv.h"
#include "storage/import_entries.h"
#include "storage/import_formats.h"
#include "storage/import_text.h"

namespace quillet::storage {
namespace {

// Expected for a snippet value that is neither a string nor an object with a string `replacement`.
// The cause inside the object, such as a wrong type or a repeated key, does not show in this text.
constexpr const char* kNoVariant =
    "data did not match any variant of untagged enum JsonSnippetValue";

// `error` picks the branch in expect_cases: when it is set, `entries` is not compared and stays
// empty in the tables.
struct Case {
  std::string text;
  std::vector<ImportEntry> entries;  // when the read succeeds
  std::string error;                 // empty when the read succeeds
};

// Read is a callable from text to a result of entries, so formats with different parsed types
// share this loop. ASSERT returns from this function, so a case that succeeds or fails against
// expectation ends the whole table; a wrong value under EXPECT is reported and the next case still
// runs.
template <class Read>
void expect_cases(const std::vector<Case>& cases, Read read) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    core::Result<std::vector<ImportEntry>> result = read(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().text();
      EXPECT_EQ(*result, c.entries);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().text(), c.error);
    }
  }
}

// The abbreviation fills the name as well, which is what the readers do when a file gives no name.
// It is copied because both fields need it; only the content is moved.
ImportEntry plain(std::string abbreviation, std::string content) {
  return {abbreviation, abbreviation, std::move(content), false};
}

// The result is ordered by key, not by place in the file: `b` before `a` gives a, b. A key
// repeated inside the map keeps its last value, but a repeated `snippets` or `replacement` field
// is refused. `trigger` must be a string or null if present, yet the map key stays the
// abbreviation: `a` with trigger `y` is imported as `a`. An array at the top is read by position,
// its first value being the map.
TEST(JsonImportFile, Cases) {
  expect_cases(
      {
          {R"({"snippets":{"sig":"Best regards"}})", {plain("sig", "Best regards")}, ""},
          {R"({"snippets":{"a":{"replacement":"x","trigger":"y"}}})", {plain("a", "x")}, ""},
          {R"({"snippets":{"a":{"trigger":null,"replacement":"x","other":[1,{}]}}})",
           {plain("a", "x")},
           ""},
          {R"({"snippets":{"":""}})", {plain("", "")}, ""},
          {R"({"snippets":{"a":"1","a":"2"}})", {plain("a", "2")}, ""},
          {R"({"version":3,"snippets":{},"meta":{"x":[]}})", {}, ""},
          {R"([{"b":"2","a":"1"}])", {plain("a", "1"), plain("b", "2")}, ""},
          {R"({"snippets":{"a":["x"]}})", {}, kNoVariant},
          {R"({"snippets":{"a":5}})", {}, kNoVariant},
          {R"({"snippets":{"a":null}})", {}, kNoVariant},
          {R"({"snippets":{"a":{"trigger":"t"}}})", {}, kNoVariant},
          {R"({"snippets":{"a":{"replacement":1}}})", {}, kNoVariant},
          {R"({"snippets":{"a":{"replacement":"x","trigger":2}}})", {}, kNoVariant},
          {R"({"snippets":{"a":{"replacement":"x","replacement":"y"}}})", {}, kNoVariant},
          {R"({"other":{}})", {}, "missing field `snippets`"},
          {R"({"snippets":{},"snippets":{}})", {}, "duplicate field `snippets`"},
          {R"({"snippets":[]})", {}, "invalid type: sequence, expected a map"},
          {R"("snippets")",
           {},
           "invalid type: string \"snippets\", expected struct JsonImportFormat"},
      },
      [](const std::string& text) -> core::Result<std::vector<ImportEntry>> {
        // The conversion runs only after a successful parse and takes the value by move, so
        // `snippets` must not be read after it.
        auto snippets = read_json_import_snippets(text);
        if (!snippets) return snippets.error();
        return json_import_entries(std::move(*snippets));
      });
}

// The reader itself takes JSON only; the import drops a byte-order mark
// before it (import_text.h).
TEST(JsonImportFile, RefusesTrailingTextAndByteOrderMark) {
  EXPECT_FALSE(read_json_import_snippets(R"({"snippets":{}} x)").ok());
  EXPECT_FALSE(read_json_import_snippets("\xEF\xBB\xBF{\"snippets\":{}}").ok());
}

// File order and repeated keywords survive here: b, a, b gives three entries, and dropping repeats
// is left to the import itself. The name falls back to the keyword when it is missing or null. A
// missing `combos` means no entries, but a null one is an error. In array form the places are
// keyword, snippet, name, so `["k","s","N"]` gets the name N.
TEST(BeeftextExportFile, Cases) {
  expect_cases(
      {
          {R"({})", {}, ""},
          {R"({"combos":[{"keyword":"k","snippet":"s"}]})", {plain("k", "s")}, ""},
          {R"({"combos":[{"keyword":"k","snippet":"s","name":null}]})", {plain("k", "s")}, ""},
          {R"({"combos":[{"name":"Greeting","keyword":"k","snippet":"s"}]})",
           {{"Greeting", "k", "s", false}},
           ""},
          {R"({"combos":[{"keyword":"b","snippet":"1"},{"keyword":"a","snippet":"2"},)"
           R"({"keyword":"b","snippet":"3"}]})",
           {plain("b", "1"), plain("a", "2"), plain("b", "3")},
           ""},
          {R"({"fileFormatVersion":8,"groups":[{"uuid":"g"}],"combos":[{"uuid":"u",)"
           R"("keyword":"k","snippet":"s","matchingMode":0,"enabled":true,"group":"g"}]})",
           {plain("k", "s")},
           ""},
          {R"({"combos":[["k","s","N"]]})", {{"N", "k", "s", false}}, ""},
          {R"([[{"keyword":"k","snippet":""}]])", {plain("k", "")}, ""},
          {R"({"combos":[{"keyword":"k"}]})", {}, "missing field `snippet`"},
          {R"({"combos":[{"snippet":"s"}]})", {}, "missing field `keyword`"},
          {R"({"combos":[{"keyword":"k","keyword":"j","snippet":"s"}]})",
           {},
           "duplicate field `keyword`"},
          {R"({"combos":[],"combos":[]})", {}, "duplicate field `combos`"},
          {R"({"combos":null})", {}, "invalid type: null, expected a sequence"},
          {R"({"combos":[{"keyword":1,"snippet":"s"}]})",
           {},
           "invalid type: integer `1`, expected a string"},
      },
      [](const std::string& text) -> core::Result<std::vector<ImportEntry>> {
        auto combos = read_beeftext_snippets(text);
        if (!combos) return combos.error();
        return beeftext_import_entries(std::move(*combos));
      });
}

// CR LF, a lone CR and a lone LF each end a record, blank lines give none, and records may differ
// in length. A quote has meaning only at the start of a field, so `a"b` keeps it. Text after a
// closing quote is joined on: `"ab"cd` gives abcd.
TEST(CsvReader, SplitsRecordsAndFields) {
  struct ReadCase {
    std::string text;
    std::vector<CsvRecord> records;
  };
  // In the case `a,"q` followed by the line `b,""r""`, the doubled quotes first count as escapes,
  // so the quote before q never closes and its record is dropped. Reading starts again at the
  // second line, where the same characters now mean an empty quoted part with the literal text
  // `r""` joined to it.
  const std::vector<ReadCase> cases = {
      {"a,b", {{"a", "b"}}},
      {"a,b\r\nc,d\re,f\ng\n", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g"}}},
      {"\n\r\n\na\n\n", {{"a"}}},
      {" a , b ", {{" a ", " b "}}},
      {"a,", {{"a", ""}}},
      {",", {{"", ""}}},
      {"a,b,c,d\ne", {{"a", "b", "c", "d"}, {"e"}}},
      {"\"x, \"\"y\"\"\",z", {{"x, \"y\"", "z"}}},
      {"\"line1\nline2\r\nline3\",c\nd", {{"line1\nline2\r\nline3", "c"}, {"d"}}},
      {"\"\"", {{""}}},
      {"\"ab\"cd,e", {{"abcd", "e"}}},
      {"a\"b,c", {{"a\"b", "c"}}},
      // A quote that is never closed: its record is left out, and reading
      // goes on with the line after the quote's.
      {"\"open, to the end\nstill", {{"still"}}},
      {"a,1\nb,\"2\nc,3\nd,4\n", {{"a", "1"}, {"c", "3"}, {"d", "4"}}},
      {"a,\"x\"\"\ny\r\nz", {{"y"}, {"z"}}},
      {"a,\"q\r\nb,\"\"r\"\"\n", {{"b", "r\"\""}}},
      {"\"", {}},
      // A byte-order mark is the file's business (import_text.h), not a
      // record's.
      {"a,b\n\xEF\xBB\xBF"
       "c,d",
       {{"a", "b"},
        {"\xEF\xBB\xBF"
         "c",
         "d"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_csv_records(c.text), c.records);
  }
}

// The byte-order mark picks the decoding: EF BB BF is dropped, FF FE means little-endian and FE FF
// big-endian UTF-16, both turned into UTF-8. NUL is looked for in the decoded text, so the zero
// bytes of marked UTF-16 do no harm.
TEST(CsvFileText, DecodesUtf16AndRefusesWhatIsNotText) {
  // Takes int because values such as 0xFF do not fit a signed char in a braced list. Adding byte
  // by byte also keeps zeros, at which a plain string literal would be cut off.
  const auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out += static_cast<char>(v);
    return out;
  };
  // Hides the outer Case within this test; here both members are strings and there is no error to
  // expect.
  struct Case {
    std::string bytes;
    std::string text;  // when it is text
  };
  // In the surrogate case, D83D DE00 combines to 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600. The
  // lone D800 becomes U+FFFD, and the final `c`, half a unit, is dropped.
  const std::vector<Case> cases = {
      {"sig,x", "sig,x"},
      {"\xEF\xBB\xBFsig,x", "sig,x"},
      {bytes({0xFF, 0xFE, 'a', 0, ',', 0, 0xE9, 0}), "a,\xC3\xA9"},
      {bytes({0xFE, 0xFF, 0, 'a', 0, ',', 0x20, 0xAC}), "a,\xE2\x82\xAC"},
      // A surrogate pair, then an unpaired surrogate, then an odd last byte.
      {bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 'b', 0, 'c'}),
       "\xF0\x9F\x98\x80\xEF\xBF\xBD"
       "b"},
      {bytes({0xFF, 0xFE}), ""},
  };
  for (const auto& c : cases) {
    auto text = csv_file_text(c.bytes);
    ASSERT_TRUE(text.ok()) << text.error().text();
    EXPECT_EQ(*text, c.text);
  }
  // The second input is UTF-16 without its mark, which is not guessed at. The third has the mark
  // but decodes to a real NUL character.
  for (const std::string& not_text : {bytes({'a', ',', 0, 'b'}), bytes({'a', 0, ',', 0, 'b', 0}),
                                      bytes({0xFF, 0xFE, 'a', 0, 0, 0})}) {
    auto text = csv_file_text(not_text);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().text(), "the file is not text (it holds NUL bytes)");
  }
}

// The abbreviation is trimmed, U+00A0 and U+3000 included, while the content keeps its blanks:
// `a,` with three spaces holds three spaces. A record with one field, a blank abbreviation, empty
// content or broken UTF-8 is passed over without an error, and fields after the second are
// ignored. Case and outer blanks do not matter in a header, but `abbreviation,text` is no header
// and becomes a snippet.
TEST(CsvImportFile, Cases) {
  // The type is named in the return because a lambda without a declared return type cannot return
  // a bare braced list.
  const auto rich = [](std::string abbreviation, std::string content) {
    return ImportEntry{abbreviation, abbreviation, std::move(content), true};
  };
  expect_cases(
      {
          {"sig, Best regards", {plain("sig", " Best regards")}, ""},
          {"  sig  ,x", {plain("sig", "x")}, ""},
          {"\xC2\xA0sig\xE3\x80\x80\t,x", {plain("sig", "x")}, ""},
          // A header row of the known column names gives no snippet; only the
          // first record can be one.
          {"abbreviation,content", {}, ""},
          {" Abbreviation ,CONTENT\r\nsig,x", {plain("sig", "x")}, ""},
          {"keyword,snippet,name\nsig,x", {plain("sig", "x")}, ""},
          {"\"trigger\",\"replacement\"\nsig,x", {plain("sig", "x")}, ""},
          {"sig,x\nabbreviation,content",
           {plain("sig", "x"), plain("abbreviation", "content")},
           ""},
          {"abbreviation,text", {plain("abbreviation", "text")}, ""},
          {"name,abbreviation,content", {plain("name", "abbreviation")}, ""},
          {"one\na,\n  ,x\n,x\na,b,c", {plain("a", "b")}, ""},
          {"a,   ", {plain("a", "   ")}, ""},
          {"\xFF\xFE,x\nok,y\nbad,\xC3\x28", {plain("ok", "y")}, ""},
          {"a,\"x, \"\"quoted\"\"\nnext line\"", {plain("a", "x, \"quoted\"\nnext line")}, ""},
          {"p,  <p>Hi</p>  ", {rich("p", "  <p>Hi</p>  ")}, ""},
          {"b,<B>bold</B>", {rich("b", "<B>bold</B>")}, ""},
          {"amp,a &amp; b", {rich("amp", "a &amp; b")}, ""},
          {"bare,a & b", {plain("bare", "a & b")}, ""},
          {"open,text <p ", {plain("open", "text <p ")}, ""},
          {"attr,<P class=x>y", {rich("attr", "<P class=x>y")}, ""},
          {"lt,1 &LT; 2", {rich("lt", "1 &LT; 2")}, ""},
          {"dup,1\ndup,2", {plain("dup", "1"), plain("dup", "2")}, ""},
      },
      [](const std::string& text) -> core::Result<std::vector<ImportEntry>> {
        // Reading CSV entries has no failure to report, so the result is always a success and the
        // error column stays empty in every row.
        return csv_import_entries(text).entries;
      });
}

// Markers are fixed pieces of text, not parsed tags: `<p ` with its blank lets attributes follow,
// but `<td class=x>` matches nothing because only `<td>` is known. The x on both sides shows that
// a marker counts anywhere in the text.
TEST(HtmlTest, EveryMarkerCountsAndOnlyMarkers) {
  for (const char* marker :
       {"<p>",     "<p ",   "</p>",   "<div>",  "<div ",   "</div>",   "<span>",   "<span ",
        "</span>", "<br>",  "<br/>",  "<br />", "<b>",     "</b>",     "<strong>", "</strong>",
        "<i>",     "</i>",  "<em>",   "</em>",  "<u>",     "</u>",     "<a ",      "</a>",
        "<ul>",    "</ul>", "<ol>",   "</ol>",  "<li>",    "</li>",    "<h1>",     "<h2>",
        "<h3>",    "<h4>",  "<h5>",   "<h6>",   "<table>", "</table>", "<tr>",     "<td>",
        "<img ",   "<img>", "&nbsp;", "&amp;",  "&lt;",    "&gt;",     "&quot;"}) {
    EXPECT_TRUE(looks_like_html(std::string("x") + marker + "x")) << marker;
  }
  // The bytes C4 B0 are U+0130, which Unicode lower-cases to a form of i; folding more than ASCII
  // could take it for `<i>`. Outer blanks are dropped before the search, so the last text shrinks
  // to `<P` and holds no marker. For the same reason `text <p ` stays plain in the CSV table.
  for (const char* text : {"<pre>", "<h7>", "<td class=x>", "<a>", "&apos;", "<\xC4\xB0>",
                           "a < b > c", "<br  />", "<p", "   <P \t"}) {
    EXPECT_FALSE(looks_like_html(text)) << text;
  }
}

}  // namespace
}  // namespace quillet::storage
