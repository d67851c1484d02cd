// Turns HTML into readable plain text: line breaks for the ends of paragraphs,
// breaks, divisions, list items, table rows and headings; "• " for each list
// item; a tab after each table cell; every other tag removed; the entities
// &nbsp; &amp; &lt; &gt; &quot; &#39; &apos; decoded in one pass (so an
// escaped entity such as "&amp;lt;" comes out as the text "&lt;");
// runs of three or more line feeds cut to two; Unicode white space trimmed at
// both ends. Tags are matched exactly as written in lower case without
// attributes; any other tag is removed without a trace. Never fails, and runs
// in time linear in the input.
#pragma once

#include <string>
#include <string_view>

namespace quillet::clipboard {

std::string html_to_plain_text(std::string_view html);

}  // namespace quillet::clipboard
