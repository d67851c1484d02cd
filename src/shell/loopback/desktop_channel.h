// The test channel's hold on the simulated desktop, built into test builds
// only: it opens an editor and types into it as the user, presses keys, reads
// the editor's text, reads and sets the clipboard, and lists the input records
// the program synthesized. Requests come under /test/desktop/ with the token:
//   open-editor            an editor in front, with the focus (the one used next;
//                          the shell's windows lose the focus)
//   type?text=T            types T with the keyboard's layout
//   key?name=N             taps a key: down, up, left, right, tab, enter,
//                          escape, backspace, space
//   text                   the editor's text
//   clipboard[?set=T]      the clipboard's text, after placing T when given
//   clipboard?image=1      places a picture alone
//   inputs                 every SendInput record: {vk, up, char}
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::platform::sim {
class SimDesktop;
}

namespace quillet::shell::loopback {

struct ChannelReply {
  unsigned status = 200;
  std::string json{};
};

class DesktopChannel {
 public:
  using Query = std::function<std::optional<std::string_view>(const char* key)>;

  // `focus_taken` runs when a window of the desktop takes the focus.
  DesktopChannel(platform::sim::SimDesktop& desktop, std::function<void()> focus_taken);
  ~DesktopChannel();

  // `request` is the path after "/test/desktop/".
  ChannelReply answer(std::string_view request, const Query& query);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillet::shell::loopback
