// The native end of the page bridge, the same for every shell backend: it reads
// a page's messages, hands program commands to the command handler, checks the
// shell's built-in commands against the calling window's grant before running
// them, passes events on through the application handle, and sends replies back
// to the calling page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app_handle.h"
#include "shell/bridge/builtins.h"
#include "shell/command_call.h"

namespace quillet::shell::bridge {

// Delivers a message text to the page that sent the call being answered. May
// be called from any thread; the shell takes it to its own.
using PageSender = std::function<void(std::string message)>;

// How a page's message came: as text, as bytes (a binary WebSocket frame), or
// as another value a webview's page posted (its text is then empty).
enum class MessageForm { text, bytes, other };

class Bridge {
 public:
  Bridge(std::weak_ptr<AppHandle> app, BuiltinServices services);

  // Called on the main thread, as are page messages.
  void set_command_handler(CommandHandler handler);
  // A message from the page of the window `label`. A call that cannot be read
  // fails with the reason: by its id when a scan of the message finds one,
  // as a failure of no particular call otherwise. An event's message that
  // cannot be read is dropped. Either gets a diagnostic line (without the
  // message's text). A call that came as bytes hands its command a bytes
  // payload (the message itself); the shell's own commands refuse one.
  void receive(std::string_view label, std::string_view text, const PageSender& sender,
               MessageForm form = MessageForm::text);

 private:
  std::weak_ptr<AppHandle> app_;
  BuiltinServices services_;
  CommandHandler handler_;
};

}  // namespace quillet::shell::bridge
