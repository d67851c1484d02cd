// A page's message through the bridge into the command dispatcher, with every
// command of the program on a temporary data folder, the simulated desktop and
// the recording application. The first byte picks the calling window, the
// rest is the message. Every message sent back is a reply or an event in
// JSON; a call of a program command is answered exactly once, a built-in at
// most once, under the id it came with. A message that cannot be read is
// answered at most once, as a failure under the id that a scan of it finds
// (or none when it finds none), and not at all when it is an event.
//
// Left out, since they reach past the program: the imports (they read any
// path, /dev/zero too), the update check (the network), the power snippets'
// expansion (other programs, a browser), and the vault's creation and
// unlocking (a key derivation that takes a second each).
#include "shell/bridge/bridge.h"

#include <array>
#include <nlohmann/json.hpp>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "fuzz_target.h"
#include "shell/bridge/grant.h"
#include "shell/bridge/message_scan.h"
#include "shell/bridge/messages.h"

namespace {

using namespace quillet;

constexpr std::array<std::string_view, 6> kWindows = {
    "main", "popup", "genius-builder", "context-menu", "capslock-indicator", "elsewhere"};

bool left_out(std::string_view command) {
  return command.starts_with("import_snippets_") || command == "check_update_with_proxy" ||
         command == "expand_power_snippet" || command == "vault_create" ||
         command == "vault_unlock";
}

shell::bridge::BuiltinServices services() {
  shell::bridge::BuiltinServices s;
  s.app_name = "Varnel Quillet";
  s.app_version = "0.3.4";
  s.open_address = [](const std::string& address) {
    fuzz::check(shell::bridge::is_openable_address(address), "an address not to open is opened");
    return core::Status();
  };
  s.restart = [] {};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view window = kWindows[data[0] % kWindows.size()];
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  const auto message = shell::bridge::parse_page_message(text);
  const auto* invoke = message ? std::get_if<shell::bridge::InvokeMessage>(&*message) : nullptr;
  if (invoke && left_out(invoke->command)) return 0;

  testing_support::CommandFixture fixture;
  commands::add_all_commands(fixture.dispatcher);
  shell::bridge::Bridge bridge(fixture.app, services());
  bridge.set_command_handler(
      [&fixture](shell::CommandCall& call) { return fixture.dispatcher.handle(call); });

  std::vector<std::string> sent;
  bridge.receive(window, text, [&sent](std::string reply) { sent.push_back(std::move(reply)); });
  for (int round = 0; round < 3; ++round) {
    fixture.workers.run_all();
    fixture.finish_tasks();
  }

  const shell::bridge::ScannedMessage scanned = shell::bridge::scan_page_message(text);
  std::size_t replies = 0;
  for (const std::string& reply : sent) {
    const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
    fuzz::check(parsed.is_object() && parsed.contains("t"), "a message back is not JSON");
    if (parsed["t"] == "event") continue;
    fuzz::check(parsed["t"] == "reply", "a message back is neither a reply nor an event");
    if (message) {
      fuzz::check(invoke != nullptr && parsed["id"] == invoke->id, "a reply to no call");
    } else {
      fuzz::check(!scanned.is_emit, "an unreadable event is answered");
      fuzz::check(parsed["ok"] == false, "an unreadable call succeeds");
      fuzz::check(scanned.id ? parsed["id"] == *scanned.id : parsed["id"].is_null(),
                  "an unreadable call is answered under another id");
    }
    ++replies;
  }
  if (invoke && !invoke->command.starts_with(shell::bridge::kBuiltinPrefix)) {
    fuzz::check(replies == 1, "a program command is not answered exactly once");
  } else {
    fuzz::check(replies <= 1, "a call is answered twice");
  }
  return 0;
}
