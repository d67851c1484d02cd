#include "clipboard/html_to_plain_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/unicode.h"

namespace quillet::clipboard {
namespace {

struct Replacement {
  std::string_view find;
  std::string_view with;
};

// The literal replacements before the tags are stripped, in order.
constexpr std::array<Replacement, 16> kTagReplacements{{
    {"</p>", "\n"},
    {"<br>", "\n"},
    {"<br/>", "\n"},
    {"<br />", "\n"},
    {"</div>", "\n"},
    {"</li>", "\n"},
    {"</tr>", "\n"},
    {"</h1>", "\n"},
    {"</h2>", "\n"},
    {"</h3>", "\n"},
    {"</h4>", "\n"},
    {"</h5>", "\n"},
    {"</h6>", "\n"},
    {"<li>", "\u2022 "},
    {"</td>", "\t"},
    {"</th>", "\t"},
}};

// The entities decoded after the tags are stripped.
constexpr std::array<Replacement, 7> kEntities{{
    {"&nbsp;", " "},
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&apos;", "'"},
}};

std::string replace_all(const std::string& text, const Replacement& r) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(r.find); at != std::string::npos; at = text.find(r.find, from)) {
    out.append(text, from, at - from);
    out += r.with;
    from = at + r.find.size();
  }
  out.append(text, from);
  return out;
}

// Removes every "<" ... ">" (the shortest such run from each "<"); a "<" with
// no ">" after it stays, and so does the rest of the text.
std::string strip_tags(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t open = text.find('<', from);
    if (open == std::string::npos) break;
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string::npos) break;
    out.append(text, from, open - from);
    from = close + 1;
  }
  out.append(text, from);
  return out;
}

// Decodes the entities in one pass from left to right: the text an entity
// turns into is never read again, so "&amp;lt;" (the escaped text "&lt;")
// stays "&lt;" instead of becoming "<".
std::string decode_entities(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string::npos) break;
    out.append(text, at, amp - at);
    at = amp + 1;
    const std::string_view rest = std::string_view(text).substr(amp);
    bool decoded = false;
    for (const auto& entity : kEntities) {
      if (rest.starts_with(entity.find)) {
        out += entity.with;
        at = amp + entity.find.size();
        decoded = true;
        break;
      }
    }
    if (!decoded) out += '&';
  }
  out.append(text, at);
  return out;
}

// Cuts every run of three or more "\n" down to two.
std::string collapse_line_feeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t run = 0;
  for (char c : text) {
    run = c == '\n' ? run + 1 : 0;
    if (run <= 2) out += c;
  }
  return out;
}

}  // namespace

std::string html_to_plain_text(std::string_view html) {
  std::string text(html);
  for (const auto& r : kTagReplacements) text = replace_all(text, r);
  text = strip_tags(text);
  text = decode_entities(text);
  text = collapse_line_feeds(text);
  return std::string(core::trim_white_space(text));
}

}  // namespace quillet::clipboard
