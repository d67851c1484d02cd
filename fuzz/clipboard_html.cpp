// CF_HTML documents and HTML turned into plain text: any document gives a
// fragment, the fragment of a document made from a fragment is that
// fragment, and the plain text has no run of three line feeds and is UTF-8
// when the HTML was.
#include "clipboard/html_to_plain_text.h"
#include "core/utf8.h"
#include "fuzz_target.h"
#include "platform/clipboard_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const std::string_view text = fuzz::as_text(data, size);
  const std::string fragment = platform::cf_html_fragment(text);
  fuzz::check(fragment.size() <= text.size(), "a fragment is longer than its document");
  fuzz::check(platform::cf_html_fragment(platform::cf_html_document(text)) == text,
              "a document made from a fragment does not give it back");
  const std::string plain = clipboard::html_to_plain_text(text);
  fuzz::check(plain.find("\n\n\n") == std::string::npos, "plain text keeps three line feeds");
  if (core::is_valid_utf8(text)) {
    fuzz::check(core::is_valid_utf8(plain), "plain text of UTF-8 HTML is not UTF-8");
  }
  return 0;
}
