/*
 * Delivers text to the window in front by the means it accepts. The answer of paste_keys() selects
 * the key chord in send_paste() and tap_paste() and decides whether settle_after_paste() waits.
 * For PasteKeys::type_text those three do nothing, and the caller must call type_text() instead,
 * with text that the typed_form functions can supply.
 */
#include "expansion/paste.h"

#include <algorithm>
#include <span>
#include <vector>

#include "clipboard/html_to_plain_text.h"
#include "core/crypto/wiping_allocator.h"
#include "core/unicode.h"
#include "expansion/clipboard_writers.h"
#include "expansion/input_steps.h"

namespace quillet::expansion {
namespace {

using platform::Input;
using platform::key_down;
using platform::key_up;
namespace vk = platform::vk;

// Counts records, not characters: 200 records are 100 UTF-16 units. It must stay even, or a batch
// could end between a unit's press and its release.
constexpr std::size_t kUnicodeBatch = 200;

void send_one(platform::InputSynth& input, const Input& record) {
  (void)input.send_input(std::span<const Input>(&record, 1));
}

}  // namespace

platform::PasteKeys paste_keys(platform::Desktop& desktop) {
  platform::WindowSystem& windows = desktop.windows();
  return windows.paste_keys(windows.foreground_window());
}

core::Status send_paste(platform::InputSynth& input, platform::PasteKeys keys) {
  switch (keys) {
    case platform::PasteKeys::ctrl_v:
      return send_ctrl_v(input);
    case platform::PasteKeys::ctrl_shift_v: {
      const std::vector<Input> records{key_down(vk::control),     key_down(vk::shift),
                                       key_down(vk::letter('V')), key_up(vk::letter('V')),
                                       key_up(vk::shift),         key_up(vk::control)};
      return all_sent(input.send_input(records), records.size());
    }
    case platform::PasteKeys::type_text:
      break;
  }
  return {};
}

void tap_paste(platform::InputSynth& input, core::Clock& clock, platform::PasteKeys keys) {
  switch (keys) {
    case platform::PasteKeys::ctrl_v:
      tap_ctrl_v(input, clock);
      break;
    case platform::PasteKeys::ctrl_shift_v:
      send_one(input, key_down(vk::lcontrol));
      send_one(input, key_down(vk::lshift));
      send_one(input, key_down(vk::letter('V')));
      clock.sleep(std::chrono::milliseconds(10));
      send_one(input, key_up(vk::letter('V')));
      send_one(input, key_up(vk::lshift));
      send_one(input, key_up(vk::lcontrol));
      break;
    case platform::PasteKeys::type_text:
      break;
  }
}

void settle_after_paste(platform::Desktop& desktop, core::Clock& clock, platform::PasteKeys keys) {
  // Only Ctrl+Shift+V holds the worker here, until the clipboard is taken or the limit passes, and
  // then 30 ms more.
  if (keys != platform::PasteKeys::ctrl_shift_v) return;
  (void)desktop.clipboard().wait_until_taken(paste_take_limit);
  clock.sleep(std::chrono::milliseconds(30));
}

core::Status type_text(platform::InputSynth& input, core::Clock& clock, std::string_view text) {
  // The text may be a password: its records are wiped when they go.
  std::vector<Input, crypto::WipingAllocator<Input>> records;
  const auto add = [&](char16_t unit) {
    // The scan field carries the UTF-16 unit itself in place of a key's scan code.
    const platform::KeyboardInput down{.scan = unit, .flags = platform::keyeventf::unicode};
    platform::KeyboardInput up = down;
    up.flags |= platform::keyeventf::keyup;
    records.emplace_back(down);
    records.emplace_back(up);
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<core::Scalar> c = core::scalar_at(text, at);
    // Text that yields no scalar ends the collecting; what came before it is still sent.
    if (!c) break;
    at += c->length;
    // CR LF is reduced to its LF, so the line break is typed once; a CR without an LF is kept.
    if (c->value == U'\r' && at < text.size() && text[at] == '\n') continue;
    if (c->value >= 0x10000) {
      // Scalars past U+FFFF need a surrogate pair: U+1F600 gives v = 0xF600, then the units 0xD83D
      // and 0xDE00, four records in all.
      const char32_t v = c->value - 0x10000;
      add(static_cast<char16_t>(0xD800 + (v >> 10)));
      add(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      add(static_cast<char16_t>(c->value));
    }
  }
  // Up to 100 units go in one call without a pause; 125 units make 250 records, sent as 200 and 50
  // with 1 ms after each.
  const bool paced = records.size() > kUnicodeBatch;
  for (std::size_t at = 0; at < records.size(); at += kUnicodeBatch) {
    const std::size_t count = std::min(kUnicodeBatch, records.size() - at);
    const std::uint32_t sent = input.send_input(std::span(records).subspan(at, count));
    // Earlier batches count too: when 30 records of the second batch go out, the error says 230 of
    // 250.
    if (sent < count) return all_sent(static_cast<std::uint32_t>(at + sent), records.size());
    if (paced) clock.sleep(std::chrono::milliseconds(1));
  }
  return {};
}

std::string typed_form_of_html(std::string_view html) {
  return clipboard::html_to_plain_text(html);
}

std::string typed_form_of(const clipboard::ClipboardData& data) {
  // Plain text wins over converted HTML; with neither present the result is empty and nothing is
  // typed.
  if (data.plain_text) return *data.plain_text;
  if (data.html) return typed_form_of_html(*data.html);
  return {};
}

}  // namespace quillet::expansion
