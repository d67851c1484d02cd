// A page's messages that carry passwords (the vault's master password, an
// entry's), through the page bridge into the vault commands, as the desktop
// shell hands them over: once they are handled and the vault locked, no
// freed block holds any piece of either password (support/freed_block_watch.h).
// The texts of the messages are the shell's, which wipes them itself.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "shell/bridge/bridge.h"
#include "support/freed_block_watch.h"

namespace quillet::testing_support {
namespace {

using nlohmann::json;

// Every run of eight bytes of the texts: a copy that was partly overwritten
// (a reader's buffer that the next token took again) still gives most of a
// password away.
std::vector<std::vector<std::uint8_t>> pieces_of(std::initializer_list<std::string_view> texts) {
  constexpr std::size_t kPiece = 8;
  std::vector<std::vector<std::uint8_t>> pieces;
  for (const std::string_view text : texts) {
    for (std::size_t at = 0; at + kPiece <= text.size(); ++at) {
      pieces.emplace_back(text.begin() + at, text.begin() + at + kPiece);
    }
  }
  return pieces;
}

std::string invoke(int id, const std::string& command, const json& args) {
  return json{{"t", "invoke"}, {"id", id}, {"cmd", command}, {"args", args}}.dump();
}

TEST(SecretMessages, LeaveNoCopyOfAPasswordInFreedMemory) {
  struct Case {
    const char* name;
    std::string master;
    std::string entry_password;
  };
  for (const Case& c : {
           // Short ones stay inside the string objects, long ones in blocks
           // of their own; none of their pieces stands in other texts.
           Case{"short", "K9vQ2xZ7rT", "Wd4Jm8Pq"},
           Case{"long", "Xq7mZ2vR9kL4wP8nT3bY6cH1fG5", "Ru3Ve8Kz1Nd6Qa9Ws2Ey7Ht4Jb0Mc5"},
       }) {
    SCOPED_TRACE(c.name);
    CommandFixture fixture;
    commands::add_all_commands(fixture.dispatcher);
    shell::bridge::Bridge bridge(fixture.app, {});
    bridge.set_command_handler(
        [&fixture](shell::CommandCall& call) { return fixture.dispatcher.handle(call); });
    const json entry = {{"name", "Mail"},
                        {"abbreviation", "vm"},
                        {"password", c.entry_password},
                        {"tags", json::array()}};
    const std::vector<std::string> messages = {
        invoke(1, "vault_create", {{"password", c.master}}),
        invoke(2, "vault_unlock", {{"password", c.master}}),
        invoke(3, "vault_create_entry", {{"entry", entry}}),
        invoke(4, "vault_lock", json::object()),
        invoke(5, "vault_unlock", {{"password", c.master}}),
        invoke(6, "vault_lock", json::object()),
    };
    std::vector<std::string> replies;
    replies.reserve(messages.size() + 1);

    watch_freed_blocks(pieces_of({c.master, c.entry_password}));
    for (const std::string& message : messages) {
      bridge.receive("main", message,
                     [&replies](std::string reply) { replies.push_back(std::move(reply)); });
    }
    fixture.finish_tasks();
    fixture.vault_watch.run_all();
    const int copies = stop_watching_freed_blocks();

    ASSERT_EQ(replies.size(), messages.size());
    for (const std::string& reply : replies) EXPECT_EQ(json::parse(reply)["ok"], true) << reply;
    EXPECT_EQ(copies, 0);
  }
}

}  // namespace
}  // namespace quillet::testing_support
