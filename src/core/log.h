// Diagnostic lines on standard output or standard error.
//
// Each line opens with its component's tag ("[Startup] ", "[Data] ", ...), or
// none for the few untagged lines. Lines are written whole, one at a time, from
// any thread. Debug lines (the detail of every key typed) go to standard output
// only when the program runs with QUILLET_LOG=debug in its environment. A
// `LogCapture` takes the lines instead of the real streams while it lives (for
// tests), debug lines apart and whatever QUILLET_LOG says. Never put typed
// text, a password, a token or a key in a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::core {

enum class LogStream { out, err };

enum class LogTag {
  none,
  startup,
  keyboard_hook,
  power_user,
  partial_match,
  context_menu,
  caret,
  jab,
  buffer,
  sync,
  auth,
  data,
  migration,
  single_instance,
  power_snippet,
  platform,
  update,
};

// `text` fit to stand inside one line: a line break, another control character
// or a backslash is written as an escape (\n, \r, \t, \\, \xHH), so that a
// stored value can neither split the line nor pass for a line of its own.
std::string escaped_for_log(std::string_view text);

// The tag's text with its trailing blank, e.g. "[KeyboardHook] "; empty for none.
std::string_view log_tag_text(LogTag tag);

void log_line(LogStream stream, LogTag tag, std::string_view message);
inline void log_out(LogTag tag, std::string_view message) {
  log_line(LogStream::out, tag, message);
}
inline void log_err(LogTag tag, std::string_view message) {
  log_line(LogStream::err, tag, message);
}
void log_debug(LogTag tag, std::string_view message);

// Whether a QUILLET_LOG value asks for debug lines: "debug", in any case.
bool asks_for_debug(const char* quillet_log);

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The captured lines, tag included, without the line end.
  std::vector<std::string> out_lines() const;
  std::vector<std::string> err_lines() const;
  std::vector<std::string> debug_lines() const;

 private:
  friend void log_line(LogStream, LogTag, std::string_view);
  friend void log_debug(LogTag, std::string_view);

  LogCapture* previous_;
  std::vector<std::string> out_;
  std::vector<std::string> err_;
  std::vector<std::string> debug_;
};

}  // namespace quillet::core
