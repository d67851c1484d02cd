/*
 * Copies text out of another application with synthesized keys and emits it to the main window's
 * creators. The two menu captures first return to the window the context menu stored and then
 * share copy_to_creator; the shortcut's capture stays in the front window and sends its own key
 * sequence. Every path takes the clipboard's sequence number before the copy keys and compares it
 * after a wait, and that order must hold. The window and the click point come from the shared
 * values, so the menu has to store them before a menu capture starts.
 */
#include "keyboard/context_menu/captures.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/json_write.h"
#include "core/log.h"
#include "expansion/input_steps.h"
#include "keyboard/context_menu/context_menu.h"
#include "keyboard/shared/key_events.h"

namespace quillet::keyboard {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

void log(std::string_view line) {
  core::log_out(core::LogTag::context_menu, line);
}

// The clipboard's sequence number before a copy; `copied` tells whether it
// moved since.
class CopyWatch {
 public:
  // Reads the sequence number at construction, so the watch must exist before the copy keys are
  // sent; built later, it would miss the copy.
  explicit CopyWatch(platform::Clipboard& clipboard)
      : clipboard_(clipboard), before_(clipboard.sequence_number()) {}
  bool copied() const { return clipboard_.sequence_number() != before_; }

 private:
  platform::Clipboard& clipboard_;
  std::uint32_t before_;
};

// A failed send is only logged. The capture goes on, and if the clipboard did not move the creator
// still gets its event, with empty content.
void logged_ctrl_c(const CaptureServices& services) {
  log("Sending Ctrl+C...");
  if (const core::Status sent = send_ctrl_c(services.desktop.input())) {
    log("Ctrl+C sent successfully");
  } else {
    log("Failed to send Ctrl+C: " + sent.error().text());
  }
}

// Reads what the copy put on the clipboard (nothing when it did not copy) and
// emits it to the creator; a clipboard that cannot be read stops the capture.
void send_to_creator(const CaptureServices& services, const CopyWatch& watch,
                     std::string_view event) {
  std::string content;
  if (watch.copied()) {
    core::Result<std::string> text = services.app->read_clipboard_text();
    if (!text) {
      log("Failed to read clipboard: " + text.error().text());
      return;
    }
    content = std::move(*text);
  }
  log("Clipboard content length: " + std::to_string(content.size()));
  const core::Result<std::string> payload = write_creator_payload(content);
  // A payload that could not be written becomes a failed status, so both kinds of failure end in
  // the same log line.
  const core::Status emitted =
      payload ? services.app->emit(event, *payload) : core::Status(payload.error());
  if (emitted) {
    log("Event '" + std::string(event) + "' emitted successfully");
  } else {
    log("Failed to emit event: " + emitted.error().text());
  }
}

void back_to_menu_window(const CaptureServices& services) {
  log("Restoring focus to original window...");
  restore_original_window_focus(services);
  // Leaves the window time to take the focus; keys sent earlier could land in the window that had
  // it before.
  services.clock.sleep(milliseconds(200));
}

void copy_to_creator(const CaptureServices& services, std::string_view event) {
  const CopyWatch watch(services.desktop.clipboard());
  logged_ctrl_c(services);
  // The target application handles Ctrl+C in its own time, so the clipboard is looked at only
  // after this wait.
  services.clock.sleep(milliseconds(200));
  send_to_creator(services, watch, event);
}

void click_at_menu_point(const CaptureServices& services) {
  const platform::Point point = services.values.context_menu_source_position.load();
  // The point (0, 0) stands for "nothing stored". The page capture then continues with Ctrl+A and
  // relies on the restored focus alone.
  if (point.x == 0 && point.y == 0) {
    log("No original position stored, skipping click");
    return;
  }
  const std::string at = "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
  log("Clicking at original position using Windows API: " + at);
  platform::InputSynth& input = services.desktop.input();
  const platform::SysStatus moved = input.set_cursor_pos(point);
  log("SetCursorPos result: " +
      (moved ? std::string("success")
             : moved.error().message + " (os error " + std::to_string(moved.error().code) + ")"));
  // The record carries flags but no coordinates, so a button event happens wherever the cursor is;
  // that is why the cursor is moved first.
  const auto mouse = [&](std::uint32_t flags) {
    const platform::Input record = platform::MouseInput{.flags = flags};
    (void)input.send_input(std::span<const platform::Input>(&record, 1));
  };
  services.clock.sleep(milliseconds(50));
  mouse(platform::mouseeventf::leftdown);
  services.clock.sleep(milliseconds(10));
  mouse(platform::mouseeventf::leftup);
  log("Click simulation complete");
}

}  // namespace

core::Result<std::string> write_creator_payload(std::string_view content) {
  nlohmann::ordered_json json;
  json["content"] = std::string(content);
  return core::to_compact(json);
}

core::Status send_ctrl_c(platform::InputSynth& input) {
  return expansion::send_ctrl_key(input, vk::letter('C'));
}

void capture_selection_for_snippet(const CaptureServices& services) {
  back_to_menu_window(services);
  copy_to_creator(services, kOpenSnippetCreatorEvent);
}

// The steps build on each other: the window comes to the front, the click focuses the text area,
// Ctrl+A selects, and only then is the copy made. With a stored point the waits add up to 200 + 50
// + 10 + 150 + 10 + 100 + 200 = 720 ms.
void capture_page_for_template(const CaptureServices& services) {
  back_to_menu_window(services);
  log("Clicking at original position to focus text area...");
  click_at_menu_point(services);
  services.clock.sleep(milliseconds(150));

  log("Sending Ctrl+A (select all)...");
  platform::InputSynth& input = services.desktop.input();
  (void)press_key(input, vk::lcontrol);
  (void)press_key(input, vk::letter('A'));
  // A is held briefly with Ctrl down and is released before Ctrl, so the letter does not arrive as
  // plain typing.
  services.clock.sleep(milliseconds(10));
  (void)release_key(input, vk::letter('A'));
  (void)release_key(input, vk::lcontrol);
  services.clock.sleep(milliseconds(100));

  copy_to_creator(services, kOpenTemplateCreatorEvent);
}

void open_snippet_creator(const CaptureServices& services) {
  platform::InputSynth& input = services.desktop.input();
  // The keys of the shortcut may still be down. Left held, Alt or Shift would join the Ctrl+C
  // below and turn it into another combination.
  for (const platform::VirtualKey key : {vk::lmenu, vk::lshift, vk::lcontrol}) {
    (void)release_key(input, key);
  }
  services.clock.sleep(milliseconds(50));
  // Taken after the modifiers are released and directly before the copy, to keep other clipboard
  // changes out of the comparison as far as possible.
  const CopyWatch watch(services.desktop.clipboard());
  (void)press_key(input, vk::lcontrol);
  (void)press_key(input, vk::letter('C'));
  services.clock.sleep(milliseconds(50));
  (void)release_key(input, vk::letter('C'));
  (void)release_key(input, vk::lcontrol);
  services.clock.sleep(milliseconds(100));
  std::string content;
  if (watch.copied()) {
    core::Result<std::string> text = services.app->read_clipboard_text();
    // An unreadable clipboard ends the capture silently, without an event; an unmoved one still
    // opens the creator, with empty content.
    if (!text) return;
    content = std::move(*text);
  }
  if (const auto payload = write_creator_payload(content)) {
    (void)services.app->emit(kOpenSnippetCreatorEvent, *payload);
  }
}

}  // namespace quillet::keyboard
