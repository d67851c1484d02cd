// The scripts the browser actions run in a page. Every configured value (a
// selector, an attribute name, an option value) goes into a script as a JSON
// string literal, so no quote, backslash or line break in it can end the
// literal or change the script.
#pragma once

#include <string>
#include <string_view>

namespace quillet::browser {

// The text as a JavaScript string literal (JSON form, double quotes).
std::string js_string(std::string_view text);

// Whether the box matched by `selector` is checked; false when none matches.
std::string check_state_script(std::string_view selector);
// Scrolls the first match smoothly into the middle of the view; nothing when
// none matches.
std::string scroll_to_script(std::string_view selector);
// Sets the first match's value and sends it one bubbling "change" event;
// nothing when none matches. It runs in a function scope of its own, so it
// can run again on the same page.
std::string select_script(std::string_view selector, std::string_view value);

// Functions called on an element.
inline constexpr std::string_view inner_text_function = "function() { return this.innerText; }";
inline constexpr std::string_view focus_function = "function() { this.focus(); }";
inline constexpr std::string_view scroll_into_view_function =
    "function() { this.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' }); "
    "}";
std::string get_attribute_function(std::string_view attribute);

// Whether a user's script is a function (a function declaration or an arrow
// function) rather than an expression.
bool is_function_text(std::string_view code);
// What to evaluate for a user's script: a function is called with no
// arguments, anything else is evaluated as it is.
std::string evaluation_expression(std::string_view code);

}  // namespace quillet::browser
