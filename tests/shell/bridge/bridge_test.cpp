/*
 * Feeds a Bridge the messages a window's page would send and checks the replies, the effects on a
 * recording app and the events passed on. The fixture joins the Bridge to that app, to a handler
 * that knows only the command "echo", and to a small set of services. send() passes raw text to
 * receive() and gathers the parsed replies; invoke() builds a call with the id 7 and goes through
 * send(). Tests that need other services put a second Bridge on the same app. The last two tests
 * do without the fixture and check the message scanner and the event text directly.
 */
#include "shell/bridge/bridge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge/message_scan.h"
#include "shell/bridge/messages.h"
#include "shell/sim/recording_app.h"

namespace quillet::shell::bridge {
namespace {

using nlohmann::json;

class BridgeTest : public ::testing::Test {
 protected:
  // The app is declared before the bridge because the bridge is built from it. services() runs
  // here before calls and opened are constructed, which works because its lambda only keeps this
  // and touches opened when an address is opened. Code added to services() must not use those two
  // lists directly.
  BridgeTest() : app(std::make_shared<sim::RecordingApp>()), bridge(app, services()) {
    app->add_standard_windows();
    bridge.set_command_handler([this](CommandCall& call) {
      // False means that the command is not the program's own; the bridge then answers that it was
      // not found.
      if (call.command != "echo") return false;
      calls.push_back(call.window);
      // The reply shows which kind of payload arrived: bytes are rejected with their count, JSON
      // arguments are sent back as they are. Both answers are handed over as JSON text, hence
      // json_string around the plain words.
      if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&call.payload)) {
        call.reply->reject(json_string(std::to_string(bytes->size()) + " bytes"));
      } else {
        call.reply->resolve(
            core::json::to_ordered_json(std::get<core::json::Value>(call.payload)).dump());
      }
      return true;
    });
  }

  // hide_minimizes and restart stay unset, so a hide really hides and a restart is answered as not
  // available. Tests that need either one set it on a copy.
  BuiltinServices services() {
    BuiltinServices s;
    s.app_name = "Varnel Quillet";
    s.app_version = "0.3.4";
    s.open_address = [this](const std::string& address) {
      opened.push_back(address);
      return core::Status();
    };
    return s;
  }

  // Sends the text from the window's page; the messages sent back, parsed.
  std::vector<json> send(std::string_view window, std::string_view text,
                         MessageForm form = MessageForm::text) {
    std::vector<json> replies;
    // The callback refers to the local list, so a reply has to come before receive() returns; a
    // later one would write to a list that is gone.
    bridge.receive(
        window, text, [&replies](std::string message) { replies.push_back(json::parse(message)); },
        form);
    return replies;
  }

  json invoke(std::string_view window, std::string_view command, json args = json::object()) {
    const json message = {{"t", "invoke"}, {"id", 7}, {"cmd", command}, {"args", args}};
    const std::vector<json> replies = send(window, message.dump());
    // ASSERT only works in functions that return void. A missing reply is therefore reported here
    // and returned as JSON null, which avoids calling front() on an empty list.
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? json() : replies.front();
  }

  std::shared_ptr<sim::RecordingApp> app;
  Bridge bridge;
  std::vector<std::string> calls;
  std::vector<std::string> opened;
};

TEST_F(BridgeTest, ProgramCommandsReachTheHandlerWithTheCallingWindow) {
  const json reply = invoke("popup", "echo", {{"a", 1}});
  EXPECT_EQ(reply, (json{{"t", "reply"}, {"id", 7}, {"ok", true}, {"v", {{"a", 1}}}}));
  EXPECT_EQ(calls, std::vector<std::string>{"popup"});
  // Every window may call the program's commands, the indicator too.
  EXPECT_TRUE(invoke("capslock-indicator", "echo")["ok"]);
}

TEST_F(BridgeTest, UnknownCommandsFailWithTheirName) {
  EXPECT_EQ(
      invoke("main", "no_such_command"),
      (json{{"t", "reply"}, {"id", 7}, {"ok", false}, {"v", "Command no_such_command not found"}}));
  // An unknown name with the shell: prefix is also "not found"; "not allowed" is kept for builtins
  // that exist.
  EXPECT_EQ(invoke("main", "shell:window.fly")["v"], "Command shell:window.fly not found");
}

TEST_F(BridgeTest, RefusedBuiltinsChangeNothing) {
  // Minimised first, so that a call let through would change the state. Clearing the records
  // leaves only what the refused calls might add.
  ASSERT_TRUE(app->window("main")->minimize());
  app->clear_records();
  const json reply = invoke("main", "shell:window.unminimize");
  EXPECT_FALSE(reply["ok"]);
  EXPECT_EQ(reply["v"], "shell:window.unminimize is not allowed for the window main");
  EXPECT_FALSE(invoke("capslock-indicator", "shell:window.hide")["ok"]);
  EXPECT_TRUE(app->actions().empty());
  EXPECT_TRUE(app->state("main")->minimized);
}

TEST_F(BridgeTest, GrantedWindowCommandsActOnTheCallerOrTheNamedWindow) {
  ASSERT_TRUE(app->window("context-menu")->show());
  // Without a label a command acts on the calling window; with one, as in the next call, main
  // moves the popup.
  EXPECT_TRUE(invoke("context-menu", "shell:window.hide")["ok"]);
  EXPECT_FALSE(app->state("context-menu")->visible);

  EXPECT_TRUE(invoke("main", "shell:window.set_position",
                     {{"label", "popup"}, {"x", -5}, {"y", 40}})["ok"]);
  EXPECT_EQ(app->state("popup")->position, (PhysicalPosition{-5, 40}));
  EXPECT_EQ(invoke("main", "shell:window.outer_position", {{"label", "popup"}})["v"],
            (json{{"x", -5}, {"y", 40}}));
  EXPECT_EQ(invoke("main", "shell:window.is_visible")["v"], false);
  EXPECT_EQ(invoke("main", "shell:window.show", {{"label", "nowhere"}})["v"],
            "Window not found: nowhere");
  // A number given as a text is refused, not converted.
  EXPECT_FALSE(invoke("main", "shell:window.set_position", {{"x", "1"}, {"y", 2}})["ok"]);

  // The commands above left actions of their own in the record.
  app->clear_records();
  EXPECT_TRUE(invoke("main", "shell:window.start_dragging")["ok"]);
  EXPECT_EQ(app->actions(), std::vector<std::string>{"main.start_dragging"});
}

TEST_F(BridgeTest, ShowingAMinimisedWindowRestoresIt) {
  ASSERT_TRUE(app->window("main")->minimize());
  // The page of main may not call unminimize, so show has to undo the minimising as well.
  EXPECT_TRUE(invoke("main", "shell:window.show")["ok"]);
  EXPECT_FALSE(app->state("main")->minimized);
  EXPECT_TRUE(app->state("main")->visible);
}

TEST_F(BridgeTest, AHideThatWouldLeaveNoWayBackMinimisesTheWindow) {
  BuiltinServices minimising = services();
  // Asked with the label of the window to hide: true turns the hide into a minimise, so main is
  // minimised while the popup is hidden as usual.
  minimising.hide_minimizes = [](std::string_view label) { return label == "main"; };
  Bridge bridge_without_tray(app, minimising);
  ASSERT_TRUE(app->window("main")->show());
  ASSERT_TRUE(app->window("popup")->show());
  app->clear_records();
  for (const std::string_view window : {"main", "popup"}) {
    bridge_without_tray.receive(
        window, R"({"t":"invoke","id":1,"cmd":"shell:window.hide","args":{}})",
        [](std::string message) { EXPECT_TRUE(json::parse(message)["ok"]); });
  }
  EXPECT_EQ(app->actions(), (std::vector<std::string>{"main.minimize", "popup.hide"}));
  // Unlike a hidden window, a minimised one still counts as visible.
  EXPECT_TRUE(app->state("main")->visible);
  EXPECT_TRUE(app->state("main")->minimized);
}

TEST_F(BridgeTest, ARestartIsAskedOfTheProgramWhenItOffersOne) {
  // The fixture's services offer no restart, and the call must fail with a reason instead of
  // seeming to succeed.
  EXPECT_EQ(invoke("main", "shell:process.restart")["v"], "Restarting is not available");
  int restarts = 0;
  BuiltinServices with_restart = services();
  with_restart.restart = [&restarts] { ++restarts; };
  Bridge restarting(app, with_restart);
  std::vector<json> replies;
  restarting.receive("main", R"({"t":"invoke","id":3,"cmd":"shell:process.restart","args":{}})",
                     [&replies](std::string message) { replies.push_back(json::parse(message)); });
  EXPECT_EQ(replies,
            (std::vector<json>{{{"t", "reply"}, {"id", 3}, {"ok", true}, {"v", nullptr}}}));
  // Read right after receive(), so the program's callback must have run by then, and only once.
  EXPECT_EQ(restarts, 1);
}

TEST_F(BridgeTest, OnlyWebMailAndTelephoneAddressesOpen) {
  for (const char* address : {"https://example.com/a?b", "http://x", "HTTPS://EXAMPLE.COM",
                              "mailto:a@example.com", "tel:+4930123"}) {
    EXPECT_TRUE(invoke("main", "shell:shell.open", {{"url", address}})["ok"]) << address;
  }
  // An allowed scheme is not enough: nothing after the slashes, a space or a line break also gets
  // an address refused.
  for (const char* address :
       {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "smb://host/share", "https://",
        "http://a b", "https://a\n", "ftp://example.com", "", "vscode://x"}) {
    const json reply = invoke("main", "shell:shell.open", {{"url", address}});
    EXPECT_FALSE(reply["ok"]) << address;
  }
  EXPECT_FALSE(invoke("main", "shell:shell.open", {{"url", 5}})["ok"]);
  // The full list also shows that no refused address reached the opener.
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://example.com/a?b", "http://x", "HTTPS://EXAMPLE.COM",
                                      "mailto:a@example.com", "tel:+4930123"}));
}

TEST_F(BridgeTest, FileDialogsAnswerThePathOrNull) {
  app->answer_file_with("/home/u/export.json");
  EXPECT_EQ(invoke("main", "shell:dialog.save", {{"title", "Export"}})["v"], "/home/u/export.json");
  // A dialog without a path answers null, where a failed call would carry an error text.
  app->answer_file_with(std::nullopt);
  EXPECT_EQ(invoke("main", "shell:dialog.open")["v"], nullptr);
}

TEST_F(BridgeTest, EventsFromAPageReachEveryWindowOrOne) {
  EXPECT_TRUE(
      send("main", R"({"t":"emit","name":"show-context-menu","payload":{"window_title":"Doc"}})")
          .empty());
  EXPECT_TRUE(
      send("popup", R"({"t":"emit","name":"refresh-snippets","payload":{},"to":"main"})").empty());
  EXPECT_TRUE(send("main", R"({"t":"emit","name":"no-payload"})").empty());
  // The last field is the receiving window, or none when the event goes to every window. The
  // payload is kept as JSON text, and a missing one becomes null.
  EXPECT_EQ(app->events(), (std::vector<sim::EmittedEvent>{
                               {"show-context-menu", R"({"window_title":"Doc"})", std::nullopt},
                               {"refresh-snippets", "{}", "main"},
                               {"no-payload", "null", std::nullopt}}));
}

TEST_F(BridgeTest, TheIndicatorMayNotSendEvents) {
  // The indicator may call program commands, as the first test shows, but its events are dropped.
  send("capslock-indicator", R"({"t":"emit","name":"refresh-snippets","payload":{}})");
  EXPECT_TRUE(app->events().empty());
}

TEST_F(BridgeTest, UnreadableCallsFailByTheirIdOrAsNoCallInParticular) {
  // 200 nested arrays exceed the limit of 128 levels. In the case that uses them the id comes
  // after the arrays, so it has to be found although parsing fails before it.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const struct {
    // A readable id is returned whatever else is wrong with the call, so the page can fail the
    // right one. An id that is absent, negative or fractional gives null.
    std::string text;
    // The reply's id, or null; none: no reply.
    std::optional<json> id;
    // Only the start of the error. The columns are where the parser gave up: "nonsense" begins
    // like null and fails at its second character, and in the emoji case character 56 is the quote
    // right after the lone surrogate's escape.
    std::string error;
  } cases[] = {
      {"", json(), "Invalid bridge message: parse error at line 1, column 1: "},
      {"nonsense", json(), "Invalid bridge message: parse error at line 1, column 2: "},
      {"[]", json(), "Invalid bridge message: not an object"},
      {R"({"t":"what","id":3})", json(3), "Invalid bridge message: unknown type"},
      {R"({"t":"invoke","cmd":"echo"})", json(), "Invalid bridge message: no id"},
      {R"({"t":"invoke","id":-1,"cmd":"echo"})", json(),
       "Invalid bridge message: the id is not a whole number of 0 or more"},
      {R"({"t":"invoke","id":1.5,"cmd":"echo"})", json(),
       "Invalid bridge message: the id is not a whole number of 0 or more"},
      {R"({"t":"invoke","id":1,"cmd":""})", json(1), "Invalid bridge message: no command"},
      // JSON.stringify of a text cut inside an emoji.
      {R"({"t":"invoke","id":4,"cmd":"echo","args":{"s":"ab\ud800"}})", json(4),
       "Invalid bridge message: parse error at line 1, column 56: syntax error while parsing "
       "value - invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
      {R"({"t":"invoke","cmd":"echo","args":{"s":)" + deep + R"(},"id":5})", json(5),
       "Invalid bridge message: parse error: nesting deeper than 128 levels"},
      {"{\"t\":\"invoke\",\"id\":6,\"cmd\":\"echo\",\"args\":{\"s\":\"\xff\"}}", json(6),
       "Invalid bridge message: stream did not contain valid UTF-8"},
      {R"({"t":"emit","name":"bad name!"})", std::nullopt, ""},
      {R"({"t":"emit","name":"x","payload":"\ud800"})", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    const std::vector<json> replies = send("main", c.text);
    // An emit expects no answer, so a bad one is dropped without a reply. That holds even when its
    // text cannot be parsed, as with the surrogate payload, so its type must be known without a
    // full parse.
    if (!c.id) {
      EXPECT_TRUE(replies.empty());
      continue;
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["t"], "reply");
    EXPECT_EQ(replies[0]["id"], *c.id);
    EXPECT_EQ(replies[0]["ok"], false);
    EXPECT_TRUE(replies[0]["v"].get<std::string>().starts_with(c.error)) << replies[0]["v"];
  }
  // None of the cases may have reached the handler or the event record, including those that name
  // a valid command.
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(app->events().empty());
}

TEST_F(BridgeTest, AMessageOfTheLimitIsReadAndOneByteMoreIsRefused) {
  // The reader stops at the lone surrogate before the rest of the text.
  const std::string head = R"({"t":"invoke","id":9,"cmd":"echo","args":{"s":"\ud800)";
  const auto of_size = [&head](std::size_t size) {
    // The 3 is the closing quote and two braces. The head has 53 bytes, so a text of 67108864
    // bytes gets 67108808 times x.
    return head + std::string(size - head.size() - 3, 'x') + R"("}})";
  };
  // Both texts fail, and the error tells how far each came: the parse error proves that the first
  // was read, while the second is refused for its size. The limit is 64 times 1024 times 1024
  // bytes.
  for (const auto& [size, error] :
       {std::pair<std::size_t, std::string>{kMaxMessageBytes,
                                            "Invalid bridge message: parse error at line 1"},
        {kMaxMessageBytes + 1,
         "Message too large for the bridge: 67108865 bytes, at most 67108864"}}) {
    const std::vector<json> replies = send("main", of_size(size));
    ASSERT_EQ(replies.size(), 1u);
    // Even the message that is too large is answered under its own id.
    EXPECT_EQ(replies[0]["id"], 9);
    EXPECT_TRUE(replies[0]["v"].get<std::string>().starts_with(error)) << replies[0]["v"];
  }
}

TEST_F(BridgeTest, TheReaderIsQuotedAtMostInPart) {
  // The JSON parser's error quotes what it last read, here a string of more than 5000 characters.
  // The reply has to cut that short and mark the cut with three dots.
  const std::string text = R"({"t":"invoke","id":2,"cmd":"echo","args":{"s":")" +
                           std::string(5000, 'x') + R"(\ud800"}})";
  const std::vector<json> replies = send("main", text);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_LT(replies[0]["v"].get<std::string>().size(), 600u);
  EXPECT_TRUE(replies[0]["v"].get<std::string>().ends_with("...")) << replies[0]["v"];
}

TEST_F(BridgeTest, ACallThatCameAsBytesHandsItsCommandABytesPayload) {
  const std::string call = R"({"t":"invoke","id":3,"cmd":"echo","args":{"s":"x"}})";
  // The failed reply is the echo handler's sign for bytes. 51 is the length of the whole call; its
  // args alone would be 9.
  EXPECT_EQ(send("main", call, MessageForm::bytes),
            std::vector<json>{json::parse(R"({"t":"reply","id":3,"ok":false,"v":"51 bytes"})")});
  // Builtins read named arguments, so they refuse a bytes payload instead of running with none.
  EXPECT_EQ(
      send("main", R"({"t":"invoke","id":4,"cmd":"shell:window.hide","args":{}})",
           MessageForm::bytes)[0]["v"],
      "command shell:window.hide expected its arguments but the IPC call used a bytes payload");
  // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows. A call that comes as bytes
  // must still be valid UTF-8.
  EXPECT_EQ(send("main", "{\"t\":\"invoke\",\"id\":5,\"cmd\":\"echo\",\"s\":\"\xc3\"}",
                 MessageForm::bytes)[0]["v"],
            "Invalid bridge message: stream did not contain valid UTF-8");
  // A message that is neither text nor bytes has no id to read, so the reply carries null.
  EXPECT_EQ(send("main", "", MessageForm::other),
            std::vector<json>{json::parse(
                R"({"t":"reply","id":null,"ok":false,"v":"Invalid bridge message: not a text"})")});
  EXPECT_FALSE(app->window("main")->is_visible().value());
}

TEST(BridgeMessageScan, FindsTheTopLevelIdAndType) {
  const struct {
    std::string text;
    // Only an id of the outermost object counts, and the first one if it is repeated. Ids inside
    // nested values or strings are passed over, and a brace within a string closes nothing. The
    // value must be plain digits without a leading zero, up to 18446744073709551615, the largest
    // 64-bit number; one more gives none.
    std::optional<std::uint64_t> id;
    // Found apart from the id: an emit may carry an id too, and both are then reported.
    bool is_emit;
  } cases[] = {
      {R"( { "t" : "invoke" , "id" : 12 } )", 12, false},
      {R"({"a":{"id":1},"b":["}",{"id":2}],"c":"\"id\":3","id":4})", 4, false},
      {R"({"id":7,"id":8})", 7, false},
      {R"({"id":18446744073709551615})", 18446744073709551615u, false},
      {R"({"id":18446744073709551616})", std::nullopt, false},
      {R"({"id":01})", std::nullopt, false},
      {R"({"id":"1"})", std::nullopt, false},
      {R"({"id":1e2})", std::nullopt, false},
      {R"({"t":"emit","id":3})", 3, true},
      {R"({"x":"unterminated,"id":3})", std::nullopt, false},
      {R"({"x":[[[)", std::nullopt, false},
      {R"([{"id":1}])", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ScannedMessage scanned = scan_page_message(c.text);
    EXPECT_EQ(scanned.id, c.id);
    EXPECT_EQ(scanned.is_emit, c.is_emit);
  }
}

TEST(BridgeMessages, EventsCarryTheirPayloadOrNull) {
  EXPECT_EQ(json::parse(event_message("hide-Flowfill", std::nullopt)),
            (json{{"t", "event"}, {"name", "hide-Flowfill"}, {"payload", nullptr}}));
  // The payload is JSON text and goes in as a value, not as a quoted string, so its field can be
  // read at once. The closing script tag inside it comes back unchanged after parsing.
  EXPECT_EQ(json::parse(event_message("x", R"({"a":"</script>"})"))["payload"]["a"], "</script>");
}

}  // namespace
}  // namespace quillet::shell::bridge
