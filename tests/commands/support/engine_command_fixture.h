// The commands that act in the application the user types in, on the
// simulated desktop with the editor in front and the program's windows on it:
// one entry of each kind (and disabled ones) in the stores, an unlocked vault
// with one entry, and helpers to call the commands and read what they did.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "core/crypto/secret.h"
#include "platform/input_synth.h"
#include "platform/keys.h"
#include "support/sim_window_host.h"

namespace quillet::testing_support {

using nlohmann::json;

// The fields are filled by position, so this list must follow the declaration order of the struct.
// Callers that need a disabled entry set the flag afterwards.
inline storage::GeniusSnippet genius(std::string id, std::string abbreviation, std::string text) {
  return {std::move(id), std::move(abbreviation), std::nullopt, std::move(text), {}, "c", "u", 0,
          false};
}

// Each abbreviation starts with "sig", so that one input is a candidate for every kind of entry at
// once. Those ending in "off" belong to disabled entries.
class EngineCommandTest : public ::testing::Test {
 protected:
  // The stores are filled directly, not through commands, so a test of one command does not depend
  // on another one working.
  EngineCommandTest() {
    commands::add_all_commands(f.dispatcher);
    f.app->attach(host);
    f.app->set_clipboard(&f.desktop.clipboard());
    editor = f.desktop.open_editor();
    storage::Storage& s = *f.files.storage;
    EXPECT_TRUE(s.snippets_store()
                    .change([](storage::SnippetData& root) {
                      auto snippet = testing_support::make_snippet("s1", "sig");
                      snippet.content = "Signed";
                      root.snippets.push_back(snippet);
                      auto off = testing_support::make_snippet("s2", "sigoff");
                      off.disabled = true;
                      root.snippets.push_back(off);
                      // Also a genius snippet's id: the snippet is found first.
                      root.snippets.push_back(testing_support::make_snippet("both", "sigboth"));
                    })
                    .ok());
    EXPECT_TRUE(s.genius_snippets_store()
                    .change([](storage::GeniusSnippetData& root) {
                      root.snippets.push_back(genius("g1", "sigletter", "Dear $(input:Name:text)"));
                      root.snippets.push_back(genius("both", "sigg", "G"));
                      auto off = genius("g2", "siggoff", "G");
                      off.disabled = true;
                      root.snippets.push_back(off);
                    })
                    .ok());
    EXPECT_TRUE(s.power_snippets_store()
                    .change([](storage::PowerSnippetData& root) {
                      root.snippets.push_back(power("p1", "sigpower", false));
                      root.snippets.push_back(power("p2", "sigpoweroff", true));
                    })
                    .ok());
    EXPECT_TRUE(s.unprotected_passwords_store()
                    .change([](storage::UnprotectedPasswordData& root) {
                      storage::UnprotectedPassword p;
                      p.id = "u1";
                      p.name = "Mail";
                      p.abbreviation = "sigmail";
                      p.username = "me";
                      p.password = crypto::SecretBytes::from_text("pw");
                      root.passwords.push_back(p);
                    })
                    .ok());
    EXPECT_TRUE(s.templates_store()
                    .change([](storage::TemplateData& root) {
                      storage::Template t;
                      t.id = "t1";
                      t.name = "Tpl";
                      t.abbreviation = "sigtpl";
                      t.clipboard_data.plain_text = "T";
                      root.templates.push_back(t);
                      // The list took its own copy of t, so the same object can be changed into
                      // the second template. That one keeps the name "Tpl" and the text "T".
                      t.id = "t2";
                      t.abbreviation = "sigtploff";
                      t.disabled = true;
                      root.templates.push_back(t);
                    })
                    .ok());
    std::array<std::uint8_t, crypto::SecretKey::kSize> key{};
    storage::VaultEntry entry;
    entry.id = "v1";
    entry.name = "Bank";
    entry.abbreviation = "sigbank";
    entry.password = crypto::SecretBytes::from_text("vpw");
    // Opens the vault state directly with a key and its entry, so no master password or unlock
    // command is involved.
    f.vault.open_vault(crypto::SecretKey(key), {}, {entry});
    // Must stay the last step, so that a test reads only what its own calls recorded.
    f.app->clear_records();
  }

  static storage::PowerSnippet power(std::string id, std::string abbreviation, bool disabled) {
    storage::PowerSnippet p;
    p.id = std::move(id);
    p.abbreviation = std::move(abbreviation);
    p.elements.push_back({storage::power::Text{"P!"}});
    p.disabled = disabled;
    return p;
  }

  // The user types into the editor (ASCII); the engine's buffer keeps the
  // same text.
  void typed(std::string_view text) {
    f.desktop.type(text);
    // The cast keeps a signed char from turning into a huge code point. Each byte is pushed as one
    // character, which is why the text has to be ASCII.
    for (char c : text) f.engine.buffer.push_typed_char(static_cast<unsigned char>(c));
  }
  // The engine's buffer holds the text.
  void buffer_holds(std::u32string_view text) {
    // Clearing first keeps earlier typing from standing in front of the text. The editor is not
    // touched, so buffer and editor may differ after this call.
    f.engine.buffer.clear_typed_buffer();
    for (char32_t c : text) f.engine.buffer.push_typed_char(c);
  }
  // For commands expected to succeed; the reply comes back parsed, so key order no longer matters
  // to the caller.
  json call(std::string_view command, const json& payload) {
    auto reply = f.invoke(command, payload.dump());
    EXPECT_TRUE(reply->ok()) << command << " " << reply->json();
    return json::parse(reply->json());
  }
  // The reply's JSON text as the page gets it.
  std::string raw(std::string_view command, const json& payload) {
    auto reply = f.invoke(command, payload.dump());
    EXPECT_TRUE(reply->ok()) << command << " " << reply->json();
    return reply->json();
  }
  // For commands expected to fail. The error has to be a JSON string; another type makes get
  // throw.
  std::string error(std::string_view command, const json& payload) {
    auto reply = f.invoke(command, payload.dump());
    EXPECT_FALSE(reply->ok()) << reply->json();
    return json::parse(reply->json()).get<std::string>();
  }
  std::string editor_text() { return f.desktop.text_of(editor.edit); }
  int backspaces_sent() {
    // The inputs are grouped by the call that sent them, so both levels are walked. Only key-down
    // events count: a backspace pressed and released adds one, not two.
    int count = 0;
    for (const auto& call : f.desktop.sent_inputs()) {
      for (const auto& input : call)
        count += input == platform::Input(platform::key_down(platform::vk::back));
    }
    return count;
  }
  // Takes a plain function pointer, so a lambda passed here cannot capture anything. The current
  // settings are copied, changed and stored back as a whole, which leaves the other settings as
  // they were.
  void change_settings(void (*change)(storage::Settings&)) {
    storage::Settings settings = f.files.storage->current_settings().value();
    change(settings);
    ASSERT_TRUE(f.files.storage->replace_settings(settings).ok());
  }
  // Gives each match as "type:id" in the order of the reply, so one comparison checks kind, entry
  // and ranking. The default of 20 is above the twelve entries set up here, so the limit cuts
  // nothing off unless a test lowers it or adds entries.
  std::vector<std::string> matched_types(std::string_view input, int max = 20) {
    std::vector<std::string> types;
    for (const json& match :
         call("get_matching_snippets", {{"input", input}, {"maxResults", max}})) {
      types.push_back(match["type"].get<std::string>() + ":" + match["id"].get<std::string>());
    }
    return types;
  }

  CommandFixture f;
  // Initialized from f.desktop, so it has to be declared after f.
  testing_support::SimWindowHost host{f.desktop};
  platform::sim::EditorWindow editor;
};

}  // namespace quillet::testing_support
