#include "shell/bridge/bridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "shell/bridge/messages.h"
#include "shell/sim/recording_app.h"

namespace quillet::shell::bridge {
namespace {

using nlohmann::json;

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : app(std::make_shared<sim::RecordingApp>()), bridge(app, services()) {
    app->add_standard_windows();
    bridge.set_command_handler([this](CommandCall& call) {
      if (call.command != "echo") return false;
      calls.push_back(call.window);
      call.reply->resolve(
          core::json::to_ordered_json(std::get<core::json::Value>(call.payload)).dump());
      return true;
    });
  }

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
  std::vector<json> send(std::string_view window, std::string_view text) {
    std::vector<json> replies;
    bridge.receive(window, text,
                   [&replies](std::string message) { replies.push_back(json::parse(message)); });
    return replies;
  }

  json invoke(std::string_view window, std::string_view command, json args = json::object()) {
    const json message = {{"t", "invoke"}, {"id", 7}, {"cmd", command}, {"args", args}};
    const std::vector<json> replies = send(window, message.dump());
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
  EXPECT_EQ(invoke("main", "shell:window.fly")["v"], "Command shell:window.fly not found");
}

TEST_F(BridgeTest, RefusedBuiltinsChangeNothing) {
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
  EXPECT_FALSE(invoke("main", "shell:window.set_position", {{"x", "1"}, {"y", 2}})["ok"]);

  app->clear_records();
  EXPECT_TRUE(invoke("main", "shell:window.start_dragging")["ok"]);
  EXPECT_EQ(app->actions(), std::vector<std::string>{"main.start_dragging"});
}

TEST_F(BridgeTest, ShowingAMinimisedWindowRestoresIt) {
  ASSERT_TRUE(app->window("main")->minimize());
  EXPECT_TRUE(invoke("main", "shell:window.show")["ok"]);
  EXPECT_FALSE(app->state("main")->minimized);
  EXPECT_TRUE(app->state("main")->visible);
}

TEST_F(BridgeTest, AHideThatWouldLeaveNoWayBackMinimisesTheWindow) {
  BuiltinServices minimising = services();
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
  EXPECT_TRUE(app->state("main")->visible);
  EXPECT_TRUE(app->state("main")->minimized);
}

TEST_F(BridgeTest, ARestartIsAskedOfTheProgramWhenItOffersOne) {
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
  EXPECT_EQ(restarts, 1);
}

TEST_F(BridgeTest, OnlyWebMailAndTelephoneAddressesOpen) {
  for (const char* address : {"https://example.com/a?b", "http://x", "HTTPS://EXAMPLE.COM",
                              "mailto:a@example.com", "tel:+4930123"}) {
    EXPECT_TRUE(invoke("main", "shell:shell.open", {{"url", address}})["ok"]) << address;
  }
  for (const char* address :
       {"file:///etc/passwd", "/etc/passwd", "javascript:alert(1)", "smb://host/share", "https://",
        "http://a b", "https://a\n", "ftp://example.com", "", "vscode://x"}) {
    const json reply = invoke("main", "shell:shell.open", {{"url", address}});
    EXPECT_FALSE(reply["ok"]) << address;
  }
  EXPECT_FALSE(invoke("main", "shell:shell.open", {{"url", 5}})["ok"]);
  EXPECT_EQ(opened,
            (std::vector<std::string>{"https://example.com/a?b", "http://x", "HTTPS://EXAMPLE.COM",
                                      "mailto:a@example.com", "tel:+4930123"}));
}

TEST_F(BridgeTest, FileDialogsAnswerThePathOrNull) {
  app->answer_file_with("/home/u/export.json");
  EXPECT_EQ(invoke("main", "shell:dialog.save", {{"title", "Export"}})["v"], "/home/u/export.json");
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
  EXPECT_EQ(app->events(), (std::vector<sim::EmittedEvent>{
                               {"show-context-menu", R"({"window_title":"Doc"})", std::nullopt},
                               {"refresh-snippets", "{}", "main"},
                               {"no-payload", "null", std::nullopt}}));
}

TEST_F(BridgeTest, TheIndicatorMayNotSendEvents) {
  send("capslock-indicator", R"({"t":"emit","name":"refresh-snippets","payload":{}})");
  EXPECT_TRUE(app->events().empty());
}

TEST_F(BridgeTest, UnreadableMessagesAreDropped) {
  for (const char* text :
       {"", "nonsense", "[]", R"({"t":"invoke","cmd":"echo"})",
        R"({"t":"invoke","id":-1,"cmd":"echo"})", R"({"t":"invoke","id":1,"cmd":""})",
        R"({"t":"emit","name":"bad name!"})", R"({"t":"what"})"}) {
    EXPECT_TRUE(send("main", text).empty()) << text;
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(app->events().empty());
}

TEST(BridgeMessages, EventsCarryTheirPayloadOrNull) {
  EXPECT_EQ(json::parse(event_message("hide-Flowfill", std::nullopt)),
            (json{{"t", "event"}, {"name", "hide-Flowfill"}, {"payload", nullptr}}));
  EXPECT_EQ(json::parse(event_message("x", R"({"a":"</script>"})"))["payload"]["a"], "</script>");
}

}  // namespace
}  // namespace quillet::shell::bridge
