// Splitting an argument text into words the way a POSIX shell does, without
// running one: blanks separate words; 'single quotes' keep everything; "double
// quotes" keep everything but a backslash before $ ` " \ or a line feed; a
// backslash outside quotes keeps the next character. Nothing is expanded
// ($VAR, ~, *, $(...) stay as written). A quote left open runs to the end of
// the text, and a backslash at the very end stands for itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::platform::posix {

std::vector<std::string> split_shell_words(std::string_view text);

}  // namespace quillet::platform::posix
