/*
 * Turns each page message into an event for the application handle, a program command for the
 * command handler, or a built-in run after a grant check. receive() parses the message first; what
 * it cannot read goes to refuse(), which scans the raw text for an id to answer. Calls are
 * answered through a shared PageReply, which may outlive receive(), while events get no reply. The
 * application is held weakly and locked anew for each message.
 */
#include "shell/bridge/bridge.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "shell/bridge/grant.h"
#include "shell/bridge/message_scan.h"
#include "shell/bridge/messages.h"

namespace quillet::shell::bridge {
namespace {

// Answers one call at most once: the first resolve() or reject() wins and later ones are dropped
// without an error. It owns copies of the id and the sender, so it can be used after receive() has
// returned.
class PageReply final : public CommandReply {
 public:
  PageReply(std::uint64_t id, PageSender sender) : id_(id), sender_(std::move(sender)) {}
  void resolve(std::string json) override { answer(true, json); }
  void reject(std::string json) override { answer(false, json); }

 private:
  void answer(bool ok, std::string_view json) {
    // exchange() sets the flag and returns its old value in one step, so two threads answering at
    // the same moment cannot both send.
    if (answered_.exchange(true)) return;
    sender_(reply_message(id_, ok, json));
  }

  std::uint64_t id_;
  PageSender sender_;
  std::atomic<bool> answered_ = false;
};

// The reason goes back to the calling page only: the log line leaves out
// what the reader quotes of the message.
void refuse(std::string_view label, std::string_view text, const std::string& reason,
            const PageSender& sender) {
  core::log_err(core::LogTag::none, "[Bridge] Refused a message of " + std::to_string(text.size()) +
                                        " bytes from the window " + std::string(label));
  const ScannedMessage scanned = scan_page_message(text);
  // No call waits on an event, so a failure reply would match nothing in the page.
  if (scanned.is_emit) return;
  sender(scanned.id ? reply_message(*scanned.id, false, json_string(reason))
                    : unmatched_failure(json_string(reason)));
}

std::string bytes_payload_text(std::string_view command) {
  return "command " + std::string(command) + " expected its arguments but the IPC call used a " +
         "bytes payload";
}

}  // namespace

Bridge::Bridge(std::weak_ptr<AppHandle> app, BuiltinServices services)
    : app_(std::move(app)), services_(std::move(services)) {}

void Bridge::set_command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
}

void Bridge::receive(std::string_view label, std::string_view text, const PageSender& sender,
                     MessageForm form) {
  if (form == MessageForm::other) {
    return refuse(label, text, "Invalid bridge message: not a text", sender);
  }
  core::Result<PageMessage> message = parse_page_message(text);
  if (!message) return refuse(label, text, message.error().text(), sender);
  // The lock keeps the application alive until this message has been handled.
  const std::shared_ptr<AppHandle> app = app_.lock();
  if (!app) return;

  if (auto* emit = std::get_if<EmitMessage>(&*message)) {
    if (!may_emit(label)) {
      core::log_err(core::LogTag::none,
                    "[Bridge] The window " + std::string(label) + " may not send events");
      return;
    }
    const core::Status sent = emit->target ? app->emit_to(*emit->target, emit->name, emit->payload)
                                           : app->emit(emit->name, emit->payload);
    if (!sent) core::log_err(core::LogTag::none, "[Bridge] " + sent.error().text());
    return;
  }

  auto& invoke = std::get<InvokeMessage>(*message);
  // Shared because a std::function must be copyable, and the callback below keeps its own
  // reference for answers that come later.
  const auto reply = std::make_shared<PageReply>(invoke.id, sender);
  if (!invoke.command.starts_with(kBuiltinPrefix)) {
    CommandPayload payload = std::move(invoke.args);
    // The parsed arguments give way to the whole message, envelope included, not just its args
    // part.
    if (form == MessageForm::bytes) payload = std::vector<std::uint8_t>(text.begin(), text.end());
    deliver_command_call(handler_, CommandCall{std::move(invoke.command), std::move(payload),
                                               std::string(label), reply});
    return;
  }
  // A view into invoke.command, so that string must not be moved or changed from here on.
  // "shell:window.hide" gives "window.hide"; error texts use the full name.
  const std::string_view builtin = std::string_view(invoke.command).substr(kBuiltinPrefix.size());
  switch (check_grant(label, builtin)) {
    case GrantAnswer::unknown:
      return reply->reject(json_string(command_not_found_text(invoke.command)));
    case GrantAnswer::refused:
      return reply->reject(json_string(refused_text(invoke.command, label)));
    case GrantAnswer::granted:
      break;
  }
  // Checked after the grant, so an unknown or refused name gets that error whatever form the
  // message had.
  if (form == MessageForm::bytes)
    return reply->reject(json_string(bytes_payload_text(invoke.command)));
  run_builtin(*app, services_, label, builtin, invoke.args, [reply](bool ok, std::string json) {
    if (ok) {
      reply->resolve(std::move(json));
    } else {
      reply->reject(std::move(json));
    }
  });
}

}  // namespace quillet::shell::bridge
