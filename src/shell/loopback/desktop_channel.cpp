/*
 * Turns text requests into calls on the simulated desktop and their results into a status with
 * JSON. answer() compares the request with the known names in turn and ends in 404. The only state
 * it changes between calls is the editor opened last, so open-editor must come before text, while
 * typing and keys go to the desktop without that check.
 */
#include "shell/loopback/desktop_channel.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

#include "platform/clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/utf16.h"

namespace quillet::shell::loopback {
namespace {

using platform::VirtualKey;
namespace vk = platform::vk;

constexpr std::array<std::pair<std::string_view, VirtualKey>, 9> kKeys{{
    {"down", vk::down},
    {"up", vk::up},
    {"left", vk::left},
    {"right", vk::right},
    {"tab", vk::tab},
    {"enter", vk::return_key},
    {"escape", vk::escape},
    {"backspace", vk::back},
    {"space", vk::space},
}};

// The comparison is exact: down is found, Down is not and gives no key.
std::optional<VirtualKey> key_named(std::string_view name) {
  for (const auto& [key_name, key] : kKeys) {
    if (key_name == name) return key;
  }
  return std::nullopt;
}

// Writes the JSON on one line. The replace handler puts U+FFFD for bytes that are not valid UTF-8,
// where the default one would throw.
std::string dumped(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ChannelReply refused(unsigned status, std::string_view text) {
  return {status, dumped({{"error", text}})};
}

// Flattens the records of all calls into one list, in order, and leaves out those that are not
// keyboard input. In a unicode record the scan field holds one UTF-16 unit, so 0xE9 gives é as
// char; other keys get an empty char.
nlohmann::json input_records(const platform::sim::SimDesktop& desktop) {
  nlohmann::json records = nlohmann::json::array();
  for (const std::vector<platform::Input>& call : desktop.sent_inputs()) {
    for (const platform::Input& input : call) {
      const auto* key = std::get_if<platform::KeyboardInput>(&input);
      if (!key) continue;
      const bool unicode = (key->flags & platform::keyeventf::unicode) != 0;
      records.push_back({{"vk", key->vk},
                         {"up", (key->flags & platform::keyeventf::keyup) != 0},
                         {"char", unicode ? platform::utf16_to_utf8(
                                                std::u16string(1, static_cast<char16_t>(key->scan)))
                                          : std::string()}});
    }
  }
  return records;
}

}  // namespace

// The desktop is held by reference and must outlive the channel.
struct DesktopChannel::State {
  platform::sim::SimDesktop& desktop;
  std::function<void()> focus_taken;
  std::optional<platform::sim::EditorWindow> editor{};
};

DesktopChannel::DesktopChannel(platform::sim::SimDesktop& desktop,
                               std::function<void()> focus_taken)
    : state_(std::make_unique<State>(State{desktop, std::move(focus_taken)})) {}

// Defined here because unique_ptr needs the complete State to delete it.
DesktopChannel::~DesktopChannel() = default;

ChannelReply DesktopChannel::answer(std::string_view request, const Query& query) {
  platform::sim::SimDesktop& desktop = state_->desktop;
  if (request == "open-editor") {
    state_->editor = desktop.open_editor();
    if (state_->focus_taken) state_->focus_taken();
    return {200, dumped({{"window", state_->editor->frame.value}})};
  }
  if (request == "type") {
    const std::optional<std::string_view> text = query("text");
    if (!text) return refused(400, "No text");
    desktop.type(*text);
    return {200, "true"};
  }
  if (request == "key") {
    // A missing name becomes an empty text, which matches no key, so it gets the same 400 as an
    // unknown one.
    const std::optional<VirtualKey> key = key_named(query("name").value_or(""));
    if (!key) return refused(400, "Unknown key");
    desktop.tap(*key);
    return {200, "true"};
  }
  if (request == "text") {
    if (!state_->editor) return refused(409, "No editor is open");
    return {200, dumped(desktop.text_of(state_->editor->frame))};
  }
  if (request == "clipboard") {
    platform::sim::SimClipboard& clipboard = desktop.sim_clipboard();
    // When both are given, set wins over image. The reply is read after the change and is null
    // when the clipboard gives no text.
    if (const std::optional<std::string_view> text = query("set")) {
      clipboard.place(
          {{platform::cf_unicodetext, platform::utf16_block(platform::utf8_to_utf16(*text))}});
    } else if (query("image")) {
      // A picture alone, as an image program copies one.
      clipboard.place({{platform::cf_dib, std::vector<std::uint8_t>{'B', 'M'}}});
    }
    const std::optional<std::string> text = clipboard.unicode_text();
    return {200, dumped(text ? nlohmann::json(*text) : nlohmann::json())};
  }
  if (request == "inputs") return {200, dumped(input_records(desktop))};
  return refused(404, "Not found");
}

}  // namespace quillet::shell::loopback
