// Plain text and HTML on the clipboard, over the raw clipboard: read the Unicode
// text, write text, write HTML (CF_HTML under "HTML Format") with its plain-text
// alternative. Each call opens and closes the clipboard itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/clipboard.h"
#include "platform/system_error.h"

namespace quillet::platform {

// The CF_HTML document for an HTML fragment: a "Version:0.9" header with ten-digit
// byte offsets StartHTML, EndHTML, StartFragment, EndFragment (CR LF after each),
// then "<html><body><!--StartFragment-->", the fragment unchanged,
// "<!--EndFragment--></body></html>".
std::string cf_html_document(std::string_view fragment);

// The HTML fragment of a CF_HTML document: the bytes between the StartFragment
// and EndFragment offsets when both are there, in order and inside the text;
// else between StartHTML and EndHTML on the same terms; else everything from the
// first '<' (the whole text when it holds none).
std::string cf_html_fragment(std::string_view document);

class ClipboardText {
 public:
  explicit ClipboardText(Clipboard& clipboard) : clipboard_(clipboard) {}

  // The CF_UNICODETEXT text up to its first zero unit, as UTF-8 (unpaired
  // surrogates become U+FFFD). Fails when the clipboard cannot be opened or holds
  // no text.
  SysResult<std::string> read_text();
  // Empties the clipboard and places the text as CF_UNICODETEXT.
  SysStatus write_text(std::string_view utf8);
  // Empties the clipboard and places `plain_alternative` as CF_UNICODETEXT and
  // the HTML as CF_HTML under "HTML Format".
  SysStatus write_html(std::string_view html, std::string_view plain_alternative);
  // Empties the clipboard.
  SysStatus clear();

 private:
  Clipboard& clipboard_;
};

}  // namespace quillet::platform
