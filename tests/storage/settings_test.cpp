/*
 * Pins how settings pass from JSON text to a record and back: which keys may be left out, what
 * fills them, the error text for bad input and the exact text written. read() joins the parser and
 * read_settings, so a test sees one Result whichever of them failed. Most inputs are built from
 * kRequired, to which a test adds the braces and any further keys.
 */
#include "storage/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json_parse.h"
#include "core/json_write.h"

namespace quillet::storage {
namespace {

// Holds no braces, so more keys can be appended before the object is closed. The values equal the
// defaults, which is why the first test can compare the record it reads with default_settings().
constexpr const char* kRequired =
    R"("triggerDelay": 100, "maxSuggestions": 5, "autoStart": false, "showTrayIcon": true,)"
    R"( "snippetsPath": "", "expandOnType": false)";

core::Result<Settings> read(const std::string& text) {
  auto value = core::json::parse(text);
  // A syntax error is passed on as it is, in the same error type that read_settings gives.
  if (!value) return value.error();
  return read_settings(*value);
}

TEST(Settings, OnlyRequiredKeysReadWithDefaultsAndWriteAll24) {
  auto settings = read(std::string("{") + kRequired + "}");
  ASSERT_TRUE(settings.ok()) << settings.error().text();
  EXPECT_EQ(*settings, default_settings());
  EXPECT_TRUE(settings->show_intelli_sense);
  EXPECT_TRUE(settings->show_vault_in_intelli_sense);
  EXPECT_TRUE(settings->auto_check_updates);
  EXPECT_EQ(settings->create_snippet_shortcut, "Alt+Shift+S");
  EXPECT_EQ(settings->keyboard_inverter_trigger_key, "F7");
  EXPECT_EQ(settings->keyboard_inverter_layout, "QWERTY");
  auto written = write_settings(*settings);
  ASSERT_TRUE(written.ok());
  // Keys come out in a fixed order, also those the input left out, and empty collections are
  // written as [] and {} instead of being dropped.
  EXPECT_EQ(*written,
            R"({"triggerDelay":100,"maxSuggestions":5,"autoStart":false,"showTrayIcon":true,)"
            R"("snippetsPath":"","expandOnType":false,"playSound":false,"showIntelliSense":true,)"
            R"("showVaultInIntelliSense":true,"createSnippetShortcut":"Alt+Shift+S",)"
            R"("createSnippetMiddleClick":false,"vaultStayUnlocked":false,"ignoredWindows":[],)"
            R"("powerUserEnabled":false,"pipeAsBackspace":false,"capsLockAsEnter":false,)"
            R"("lineCutEnabled":false,"lineCopyEnabled":false,"powerSnippetsEnabled":false,)"
            R"("keyboardInverterEnabled":false,"keyboardInverterTriggerKey":"F7",)"
            R"("keyboardInverterLayout":"QWERTY","keyboardInverterCustomMap":{},)"
            R"("autoCheckUpdates":true})");
}

TEST(Settings, DefaultRecord) {
  const Settings d = default_settings();
  EXPECT_EQ(d.trigger_delay, 100u);
  EXPECT_EQ(d.max_suggestions, 5u);
  EXPECT_TRUE(d.snippets_path.empty());
  EXPECT_TRUE(d.show_tray_icon);
  // Twelve switches start off. Those that start on are checked by name, here and in the test
  // above, so a new switch belongs in one of the two groups.
  const std::vector<bool> off = {d.auto_start,
                                 d.expand_on_type,
                                 d.play_sound,
                                 d.create_snippet_middle_click,
                                 d.vault_stay_unlocked,
                                 d.power_user_enabled,
                                 d.pipe_as_backspace,
                                 d.caps_lock_as_enter,
                                 d.line_cut_enabled,
                                 d.line_copy_enabled,
                                 d.power_snippets_enabled,
                                 d.keyboard_inverter_enabled};
  for (bool b : off) EXPECT_FALSE(b);
}

TEST(Settings, ReadsOrFails) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: reads
  };
  // Left open on purpose: a case adds a comma, its key and the closing brace.
  const std::string base = std::string("{") + kRequired;
  // The limits are tried on both sides: 4294967295 is the largest 32-bit number and reads, while
  // 4294967296 fails; 18446744073709551615 is the largest that 64 bits hold. Null is not the same
  // as absent: leaving out playSound gives false, but null is an error. Arrays are read by
  // position and need their full length, so three elements of 24 fail, as does one of two for an
  // ignored window.
  const std::vector<Case> cases = {
      {"no showTrayIcon",
       R"({"triggerDelay": 1, "maxSuggestions": 5, "autoStart": false, "snippetsPath": "", "expandOnType": false})",
       "missing field `showTrayIcon`"},
      {"no maxSuggestions",
       R"({"triggerDelay": 1, "autoStart": false, "showTrayIcon": true, "snippetsPath": "", "expandOnType": false})",
       "missing field `maxSuggestions`"},
      {"largest maxSuggestions",
       R"({"triggerDelay": 4294967295, "maxSuggestions": 18446744073709551615, "autoStart": false, "showTrayIcon": true, "snippetsPath": "", "expandOnType": false})",
       ""},
      {"negative maxSuggestions",
       R"({"triggerDelay": 1, "maxSuggestions": -1, "autoStart": false, "showTrayIcon": true, "snippetsPath": "", "expandOnType": false})",
       "invalid value: integer `-1`, expected u64"},
      {"triggerDelay too large",
       R"({"triggerDelay": 4294967296, "maxSuggestions": 1, "autoStart": false, "showTrayIcon": true, "snippetsPath": "", "expandOnType": false})",
       "invalid value: integer `4294967296`, expected u32"},
      {"ignored window without className", base + R"(, "ignoredWindows": [{"title": "x"}]})",
       "missing field `className`"},
      {"ignored window with extra key",
       base + R"(, "ignoredWindows": [{"title": "x", "className": "y", "z": 1}]})", ""},
      {"ignored window as short array", base + R"(, "ignoredWindows": [["x"]]})",
       "invalid length 1, expected struct IgnoredWindow with 2 elements"},
      {"settings array too short", R"([1, 2, false])",
       "invalid length 3, expected struct Settings with 24 elements"},
      {"null optional switch", base + R"(, "playSound": null})",
       "invalid type: null, expected a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto settings = read(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(settings.ok()) << settings.error().text();
    } else {
      ASSERT_FALSE(settings.ok());
      // The whole message is compared, so a change in its wording fails here as well.
      EXPECT_EQ(settings.error().text(), c.error);
    }
  }
}

// A key repeated inside the map is no error: "a" is first 1, then 3, and the later value stays, so
// three pairs leave two entries.
TEST(Settings, CustomMapKeepsLaterOfRepeatedKey) {
  auto settings = read(std::string("{") + kRequired +
                       R"(, "keyboardInverterCustomMap": {"a": "1", "b": "2", "a": "3"}})");
  ASSERT_TRUE(settings.ok()) << settings.error().text();
  EXPECT_EQ(settings->keyboard_inverter_custom_map.at("a"), "3");
  EXPECT_EQ(settings->keyboard_inverter_custom_map.size(), 2u);
}

}  // namespace
}  // namespace quillet::storage
