// The user's settings: the `Settings` record with its 24 keys (the first six
// required on reading, the others taking the defaults below when absent), its
// element `IgnoredWindow`, the default record, and the readers and writers of
// their JSON form. The settings live inside snippets.json; reading and
// replacing them in the running program goes through Storage
// (current_settings, replace_settings).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"

namespace quillet::storage {

std::string default_create_snippet_shortcut();        // "Alt+Shift+S"
std::string default_keyboard_inverter_trigger_key();  // "F7"
std::string default_keyboard_inverter_layout();       // "QWERTY"

struct IgnoredWindow {
  std::string title;
  std::string class_name;

  static auto describe() {
    using namespace core::fields;
    return record<IgnoredWindow>("IgnoredWindow", field("title", &IgnoredWindow::title),
                                 field("className", &IgnoredWindow::class_name));
  }
  friend bool operator==(const IgnoredWindow&, const IgnoredWindow&) = default;
};

struct Settings {
  std::uint32_t trigger_delay = 100;
  std::uint64_t max_suggestions = 5;
  bool auto_start = false;
  bool show_tray_icon = true;
  std::string snippets_path;
  bool expand_on_type = false;
  bool play_sound = false;
  bool show_intelli_sense = true;
  bool show_vault_in_intelli_sense = true;
  std::string create_snippet_shortcut = default_create_snippet_shortcut();
  bool create_snippet_middle_click = false;
  bool vault_stay_unlocked = false;
  std::vector<IgnoredWindow> ignored_windows;
  bool power_user_enabled = false;
  bool pipe_as_backspace = false;
  bool caps_lock_as_enter = false;
  bool line_cut_enabled = false;
  bool line_copy_enabled = false;
  bool power_snippets_enabled = false;
  bool keyboard_inverter_enabled = false;
  std::string keyboard_inverter_trigger_key = default_keyboard_inverter_trigger_key();
  std::string keyboard_inverter_layout = default_keyboard_inverter_layout();
  // Written in key order.
  std::map<std::string, std::string> keyboard_inverter_custom_map;
  bool auto_check_updates = true;

  static auto describe() {
    using namespace core::fields;
    using S = Settings;
    return record<S>(
        "Settings", field("triggerDelay", &S::trigger_delay),
        field("maxSuggestions", &S::max_suggestions), field("autoStart", &S::auto_start),
        field("showTrayIcon", &S::show_tray_icon), field("snippetsPath", &S::snippets_path),
        field("expandOnType", &S::expand_on_type), field("playSound", &S::play_sound, false),
        field("showIntelliSense", &S::show_intelli_sense, true),
        field("showVaultInIntelliSense", &S::show_vault_in_intelli_sense, true),
        field("createSnippetShortcut", &S::create_snippet_shortcut,
              default_create_snippet_shortcut()),
        field("createSnippetMiddleClick", &S::create_snippet_middle_click, false),
        field("vaultStayUnlocked", &S::vault_stay_unlocked, false),
        field("ignoredWindows", &S::ignored_windows, std::vector<IgnoredWindow>{}),
        field("powerUserEnabled", &S::power_user_enabled, false),
        field("pipeAsBackspace", &S::pipe_as_backspace, false),
        field("capsLockAsEnter", &S::caps_lock_as_enter, false),
        field("lineCutEnabled", &S::line_cut_enabled, false),
        field("lineCopyEnabled", &S::line_copy_enabled, false),
        field("powerSnippetsEnabled", &S::power_snippets_enabled, false),
        field("keyboardInverterEnabled", &S::keyboard_inverter_enabled, false),
        field("keyboardInverterTriggerKey", &S::keyboard_inverter_trigger_key,
              default_keyboard_inverter_trigger_key()),
        field("keyboardInverterLayout", &S::keyboard_inverter_layout,
              default_keyboard_inverter_layout()),
        field("keyboardInverterCustomMap", &S::keyboard_inverter_custom_map,
              std::map<std::string, std::string>{}),
        field("autoCheckUpdates", &S::auto_check_updates, true));
  }
  friend bool operator==(const Settings&, const Settings&) = default;
};

Settings default_settings();

// Readers of an already parsed value (a command argument or a member of
// snippets.json).
core::Result<Settings> read_settings(const core::json::Value& value);
core::Result<std::vector<IgnoredWindow>> read_ignored_windows_value(const core::json::Value& value);
// The compact JSON object of a command reply, all 24 keys in order.
core::Result<std::string> write_settings(const Settings& settings);

}  // namespace quillet::storage

QUILLET_EXTERN_RECORD_CODEC(quillet::storage::IgnoredWindow);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::Settings);
