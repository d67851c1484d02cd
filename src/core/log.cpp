/*
 * Builds tagged lines and sends each to the innermost live capture or, without one, to a standard
 * stream. One mutex covers both the choice of destination and the write, so lines from several
 * threads do not mix and a capture cannot go away halfway through a line. Captures form a stack
 * through their previous_ pointers.
 */
#include "core/log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quillet::core {
namespace {

// Guards active_capture and the line vectors of every capture.
std::mutex log_mutex;
LogCapture* active_capture = nullptr;

// Indexed by the value of LogTag, so the entries must stay in the enum's order.
constexpr std::array<std::string_view, 17> tag_texts = {
    "",
    "[Startup] ",
    "[KeyboardHook] ",
    "[PowerUser] ",
    "[PartialMatch] ",
    "[ContextMenu] ",
    "[Caret] ",
    "[JAB] ",
    "[Buffer] ",
    "[Sync] ",
    "[Auth] ",
    "[Data] ",
    "[Migration] ",
    "[SingleInstance] ",
    "[PowerSnippet] ",
    "[Platform] ",
    "[Update] ",
};

void write_line(FILE* file, std::string line) {
  // The line end joins the text first, so that one fwrite carries the whole line.
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file);
  std::fflush(file);
}

bool debug_lines_on() {
  // The environment is read once, at the first call; later changes to it have no effect.
  static const bool on = asks_for_debug(std::getenv("QUILLET_LOG"));
  return on;
}

}  // namespace

std::string escaped_for_log(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable; 0x1b becomes \x1b.
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += digits[byte >> 4];
          out += digits[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string_view log_tag_text(LogTag tag) {
  return tag_texts.at(static_cast<std::size_t>(tag));
}

bool asks_for_debug(const char* quillet_log) {
  if (quillet_log == nullptr) return false;
  constexpr std::string_view debug = "debug";
  const std::string_view value = quillet_log;
  // The sizes are compared first because std::equal reads as many characters of "debug" as the
  // value has.
  return value.size() == debug.size() &&
         std::equal(value.begin(), value.end(), debug.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

void log_line(LogStream stream, LogTag tag, std::string_view message) {
  std::string line(log_tag_text(tag));
  line += message;
  std::lock_guard lock(log_mutex);
  if (active_capture != nullptr) {
    auto& lines = stream == LogStream::out ? active_capture->out_ : active_capture->err_;
    lines.push_back(std::move(line));
    return;
  }
  write_line(stream == LogStream::out ? stdout : stderr, std::move(line));
}

void log_debug(LogTag tag, std::string_view message) {
  std::lock_guard lock(log_mutex);
  // The lock comes before this test, which reads active_capture; an unwanted line is dropped
  // before any text is built.
  if (active_capture == nullptr && !debug_lines_on()) return;
  std::string line(log_tag_text(tag));
  line += message;
  if (active_capture != nullptr) {
    active_capture->debug_.push_back(std::move(line));
    return;
  }
  write_line(stdout, std::move(line));
}

LogCapture::LogCapture() {
  std::lock_guard lock(log_mutex);
  previous_ = active_capture;
  active_capture = this;
}

LogCapture::~LogCapture() {
  std::lock_guard lock(log_mutex);
  // Restores what the constructor found, so nested captures must end in reverse order of their
  // creation.
  active_capture = previous_;
}

std::vector<std::string> LogCapture::out_lines() const {
  std::lock_guard lock(log_mutex);
  return out_;
}

std::vector<std::string> LogCapture::err_lines() const {
  std::lock_guard lock(log_mutex);
  return err_;
}

std::vector<std::string> LogCapture::debug_lines() const {
  std::lock_guard lock(log_mutex);
  return debug_;
}

}  // namespace quillet::core
