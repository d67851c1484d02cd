/*
 * Builds the JavaScript source that is run in a page and tells a user's function from an
 * expression. The builders pass each value through js_string() before joining it into the script.
 * evaluation_expression() relies on is_function_text(), whose helpers look only at the front of
 * the text and shorten their view of it as they go; the script is not parsed as a whole.
 */
#include "browser/page_scripts.h"

#include <nlohmann/json.hpp>

#include "core/unicode.h"

namespace quillet::browser {
namespace {

bool is_identifier_char(char c) {
  // Bytes from 0x80 up are parts of UTF-8 characters and count as letters; the cast is needed
  // because char may be signed.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Removes `word` from the front when it stands as a whole word.
bool take_word(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  // Keeps "functional" from being taken for "function".
  if (text.size() > word.size() && is_identifier_char(text[word.size()])) return false;
  text.remove_prefix(word.size());
  return true;
}

void skip_spaces(std::string_view& text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
}

// "(a, b) =>" or "a =>" at the front.
bool starts_with_arrow(std::string_view text) {
  if (!text.empty() && text.front() == '(') {
    // Counts nesting, so in "(a = f(1)) => a" the depth goes 1, 2, 1, 0 and the scan stops at the
    // outer parenthesis.
    int depth = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0) break;
    }
    // The parenthesis is never closed.
    if (i == text.size()) return false;
    text.remove_prefix(i + 1);
  } else {
    std::size_t i = 0;
    while (i < text.size() && is_identifier_char(text[i])) ++i;
    if (i == 0 || (text[0] >= '0' && text[0] <= '9')) return false;
    text.remove_prefix(i);
  }
  skip_spaces(text);
  return text.substr(0, 2) == "=>";
}

}  // namespace

std::string js_string(std::string_view text) {
  // Invalid UTF-8 becomes the replacement character; by default dump() would throw.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string check_state_script(std::string_view selector) {
  // Without a match "?." gives undefined, which "|| false" turns into false.
  return "document.querySelector(" + js_string(selector) + ")?.checked || false";
}

std::string scroll_to_script(std::string_view selector) {
  return "document.querySelector(" + js_string(selector) +
         ")?.scrollIntoView({ behavior: 'smooth', block: 'center' })";
}

std::string select_script(std::string_view selector, std::string_view value) {
  const std::string indent(16, ' ');
  const std::string inner(20, ' ');
  // Setting the value from a script raises no event by itself, so the change event is sent
  // explicitly.
  return "(() => {\n" + indent + "const select = document.querySelector(" + js_string(selector) +
         ");\n" + indent + "if (select) {\n" + inner + "select.value = " + js_string(value) +
         ";\n" + inner + "select.dispatchEvent(new Event('change', { bubbles: true }));\n" +
         indent + "}\n" + indent + "})()";
}

std::string get_attribute_function(std::string_view attribute) {
  return "function() { return this.getAttribute(" + js_string(attribute) + "); }";
}

bool is_function_text(std::string_view code) {
  std::string_view text = core::trim_white_space(code);
  // "async (x) => x" loses "async" and is then judged as an arrow function; "(1 + 2) * 3" has "*
  // 3" after its parentheses and is an expression.
  if (take_word(text, "async")) skip_spaces(text);
  if (take_word(text, "function")) return true;
  return starts_with_arrow(text);
}

std::string evaluation_expression(std::string_view code) {
  if (!is_function_text(code)) return std::string(code);
  // The line break keeps a closing line comment from swallowing the call.
  return "(" + std::string(code) + "\n)()";
}

}  // namespace quillet::browser
