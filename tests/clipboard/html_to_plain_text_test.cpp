/*
 * Checks the conversion of HTML to plain text with a table of small inputs and one very long one.
 * The expected texts fix the order of the steps: tags become breaks, tabs or nothing, then
 * entities are decoded, and white space at the ends is trimmed last.
 */
#include "clipboard/html_to_plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet::clipboard {
namespace {

struct Case {
  const char* what;
  std::string html;
  std::string text;
};

TEST(HtmlToPlainText, Conversions) {
  // Each cell leaves a tab behind it, so the first row of a two-row table ends in a tab and a
  // newline, while the tab after the very last cell is trimmed away. Decoding happens once: the
  // input &amp;lt; gives &lt; and not a bare bracket.
  const Case cases[] = {
      {"list items become bullets", "<ul><li>One</li><li>Two</li></ul>", "\u2022 One\n\u2022 Two"},
      {"paragraphs end with one line break", "<p>A</p><p>B</p>", "A\nB"},
      {"four breaks collapse to two", "A<br><br><br><br>B", "A\n\nB"},
      {"every break spelling", "a<br>b<br/>c<br />d", "a\nb\nc\nd"},
      {"table cells are tab separated", "<table><tr><td>a</td><td>b</td></tr></table>", "a\tb"},
      {"header cells too", "<tr><th>x</th><th>y</th></tr><tr><td>1</td><td>2</td></tr>",
       "x\ty\t\n1\t2"},
      {"headings and divisions end lines", "<h1>T</h1><div>d</div><h6>s</h6>", "T\nd\ns"},
      {"an escaped entity is decoded once only", "&amp;lt;b&amp;gt; &amp;amp;", "&lt;b&gt; &amp;"},
      {"an entity split by a tag is decoded after the tag goes", "&am<i>p;", "&"},
      {"listed entities", "&nbsp;&amp;&lt;&gt;&quot;&#39;&apos;x", "&<>\"''x"},
      {"unlisted entities stay", "&copy; &#169; &#x27;", "&copy; &#169; &#x27;"},
      {"upper-case and attributed tags vanish without a break", "A<BR>B<p class=\"x\">C</P>D",
       "ABCD"},
      {"a tag may span lines", "A<span\nclass=x>B", "AB"},
      {"an unclosed tag stays", "a < b", "a < b"},
      {"a less-than inside a tag is part of it", "x<a<b>y", "xy"},
      {"crlf runs are not collapsed", "A\r\n\r\n\r\nB", "A\r\n\r\n\r\nB"},
      {"unicode white space is trimmed", "\u3000\u00a0 <p>x</p>\u2028", "x"},
      {"entity-made white space is trimmed too", "&nbsp;x&nbsp;", "x"},
      {"empty stays empty", "", ""},
      {"non-ascii text is kept", "<p>caf\u00e9 \u4e2d</p>", "caf\u00e9 \u4e2d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(html_to_plain_text(c.html), c.text) << c.what;
  }
}

TEST(HtmlToPlainText, LongInputWithoutClosingBracketsDoesNotFail) {
  // A search for the closing bracket that ran to the end from each of the 200000 opening ones
  // would take about 20 billion steps.
  const std::string html = "<p>" + std::string(200000, '<');
  EXPECT_EQ(html_to_plain_text(html), std::string(200000, '<'));
}

}  // namespace
}  // namespace quillet::clipboard
