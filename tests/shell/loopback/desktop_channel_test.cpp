/*
 * Puts requests to a desktop channel over a simulated desktop, each a name with text parameters,
 * and checks the status and JSON that come back. The tests call the channel directly, with no
 * server between, and each starts from a fresh desktop and channel. Most go through a helper that
 * expects 200 and parses the body; refusals are checked by status alone.
 */
#include "shell/loopback/desktop_channel.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "platform/input_synth.h"
#include "platform/sim/sim_desktop.h"

namespace quillet::shell::loopback {
namespace {

class DesktopChannelTest : public ::testing::Test {
 protected:
  // The lookup hands out views into params, so the map has to live until answer returns. A missing
  // key gives nullopt, which differs from an empty text.
  ChannelReply ask(std::string_view request, std::map<std::string, std::string> params = {}) {
    return channel.answer(request, [&params](const char* key) -> std::optional<std::string_view> {
      const auto found = params.find(key);
      if (found == params.end()) return std::nullopt;
      return found->second;
    });
  }

  nlohmann::json json(std::string_view request, std::map<std::string, std::string> params = {}) {
    const ChannelReply reply = ask(request, std::move(params));
    // An EXPECT, since gtest's ASSERT macros need a void function; after another status the body
    // is still parsed.
    EXPECT_EQ(reply.status, 200u) << reply.json;
    return nlohmann::json::parse(reply.json);
  }

  platform::sim::SimDesktop desktop;
  int focus_taken = 0;
  DesktopChannel channel{desktop, [this] { ++focus_taken; }};
};

TEST_F(DesktopChannelTest, TypesIntoTheEditorAndPressesKeys) {
  // Before open-editor there is no text to read, hence 409 and not an empty text.
  EXPECT_EQ(ask("text").status, 409u);
  json("open-editor");
  EXPECT_EQ(focus_taken, 1);
  json("type", {{"text", "hello"}});
  json("key", {{"name", "backspace"}});
  EXPECT_EQ(json("text"), "hell");
  EXPECT_EQ(ask("key", {{"name", "f13"}}).status, 400u);
  EXPECT_EQ(ask("type").status, 400u);
}

TEST_F(DesktopChannelTest, ReadsAndSetsTheClipboard) {
  EXPECT_TRUE(json("clipboard").is_null());
  EXPECT_EQ(json("clipboard", {{"set", "Grüße"}}), "Grüße");
  EXPECT_EQ(json("clipboard"), "Grüße");
}

TEST_F(DesktopChannelTest, ListsTheSynthesizedKeyRecords) {
  json("open-editor");
  const platform::Input inputs[] = {platform::key_down(platform::vk::back),
                                    platform::key_up(platform::vk::back)};
  desktop.send_input(inputs);
  EXPECT_EQ(json("inputs"), nlohmann::json::parse(R"([{"vk":8,"up":false,"char":""},
                                                     {"vk":8,"up":true,"char":""}])"));
}

TEST_F(DesktopChannelTest, RefusesAnUnknownRequest) {
  EXPECT_EQ(ask("reboot").status, 404u);
}

}  // namespace
}  // namespace quillet::shell::loopback
