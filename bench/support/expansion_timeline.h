// The steps of an expansion as the X server sees them, for bench/expand_x11:
// every key press of every client (the XRECORD extension, XTest input
// included) and every change of the CLIPBOARD's owner (XFIXES), each with the
// server's time, gathered on a thread of its own. From the Space that fired
// to the expanded text, an expansion is: the first Backspace (the hook, the
// worker's start and its first wait), the Backspaces, the CLIPBOARD taken
// (the next wait and the clipboard write), the paste key (the last wait),
// and the text read in the client (its fetch of the clipboard, the paste,
// its file written and read).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quillet::bench {

class ExpansionTimeline {
 public:
  // Nothing, with the reason in `error`, when the display lacks XRECORD or
  // XFIXES.
  static std::unique_ptr<ExpansionTimeline> open(const std::string& display, std::string& error);
  ~ExpansionTimeline();
  ExpansionTimeline(const ExpansionTimeline&) = delete;
  ExpansionTimeline& operator=(const ExpansionTimeline&) = delete;

  // In milliseconds; each from the end of the one before.
  struct Steps {
    double first_backspace = 0;
    double backspaces = 0;
    double clipboard = 0;
    double paste_key = 0;
    double text = 0;
  };

  // Forgets what was seen so far.
  void clear();
  // The steps of the expansion fired by the Space pressed at `space` whose
  // text was read at `text_read` (both server times, ms); nothing when one of
  // them was not seen (the events come a little late: waits up to a second).
  std::optional<Steps> steps(std::uint32_t space, std::uint32_t text_read);

  struct Impl;

 private:
  explicit ExpansionTimeline(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::bench
