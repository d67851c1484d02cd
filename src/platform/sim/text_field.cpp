/*
 * Edits a UTF-16 string through two offsets, anchor and caret, which are equal when nothing is
 * selected. key() turns a key press into a movement, an edit or a clipboard transfer, and
 * replacing text goes through erase_selection() first. The editing and movement methods keep both
 * offsets within the text, which the substr, erase and insert calls rely on.
 */
#include "platform/sim/text_field.h"

#include <algorithm>
#include <utility>

#include "platform/clipboard_text.h"
#include "platform/utf16.h"

namespace quillet::platform::sim {
namespace {

// One control unit (C0, DEL or C1) rejects the whole text, as does empty text. Surrogates pass, so
// a character outside the BMP can be typed.
bool is_printable(const std::u16string& text) {
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
  });
}

}  // namespace

std::u16string TextField::selected_text() const {
  return text_.substr(selection_start(), selection_end() - selection_start());
}

void TextField::set_text(std::u16string text) {
  text_ = std::move(text);
  anchor_ = caret_ = text_.size();
}

// A start beyond the end is kept as a backward selection, with the caret before the anchor.
void TextField::select(std::size_t start, std::size_t end) {
  anchor_ = std::min(start, text_.size());
  caret_ = std::min(end, text_.size());
}

void TextField::insert(std::u16string_view text) {
  // Leaves the caret at the start of the removed range, which is where the new text belongs.
  erase_selection();
  text_.insert(caret_, text);
  caret_ += text.size();
  anchor_ = caret_;
}

void TextField::erase_selection() {
  const std::size_t start = selection_start();
  text_.erase(start, selection_end() - start);
  anchor_ = caret_ = start;
}

std::size_t TextField::line_start(std::size_t at) const {
  // Searches from at - 1 so that a feed at the position itself still counts as ending this line:
  // in "ab\ncd", position 2 gives 0 and position 3 gives 3. At 0 the subtraction would wrap and
  // search the whole text.
  const std::size_t found = at == 0 ? std::u16string::npos : text_.rfind(u'\n', at - 1);
  return found == std::u16string::npos ? 0 : found + 1;
}

std::size_t TextField::line_end(std::size_t at) const {
  std::size_t end = text_.find(u'\n', at);
  if (end == std::u16string::npos) return text_.size();
  if (end > 0 && text_[end - 1] == u'\r') --end;
  return end;
}

// Steps over a surrogate pair or a "\r\n" as one character, so Backspace and Left do not split
// them; following() mirrors this.
std::size_t TextField::previous(std::size_t at) const {
  if (at == 0) return 0;
  if (at >= 2 && is_low_surrogate(text_[at - 1]) && is_high_surrogate(text_[at - 2])) {
    return at - 2;
  }
  if (at >= 2 && text_[at - 1] == u'\n' && text_[at - 2] == u'\r') return at - 2;
  return at - 1;
}

std::size_t TextField::following(std::size_t at) const {
  if (at >= text_.size()) return text_.size();
  if (at + 1 < text_.size() && ((is_high_surrogate(text_[at]) && is_low_surrogate(text_[at + 1])) ||
                                (text_[at] == u'\r' && text_[at + 1] == u'\n'))) {
    return at + 2;
  }
  return at + 1;
}

void TextField::place_caret(std::size_t line, std::size_t column) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < line; ++i) {
    const std::size_t feed = text_.find(u'\n', start);
    if (feed == std::u16string::npos) break;
    start = feed + 1;
  }
  caret_ = anchor_ = std::min(start + column, line_end(start));
}

std::size_t TextField::vertical(bool down) const {
  const std::size_t start = line_start(caret_);
  // The column is taken afresh from the caret on each press. In "abcd\nx\nefgh", Down from 3 stops
  // at 6, and Down again reaches 8, column 1.
  const std::size_t column = caret_ - start;
  std::size_t target = 0;
  if (down) {
    const std::size_t feed = text_.find(u'\n', caret_);
    if (feed == std::u16string::npos) return caret_;
    target = feed + 1;
  } else {
    if (start == 0) return caret_;
    // start - 1 is the feed that ends the line above.
    target = line_start(start - 1);
  }
  return std::min(target + column, line_end(target));
}

void TextField::move_to(std::size_t position, bool extend) {
  caret_ = position;
  if (!extend) anchor_ = caret_;
}

bool TextField::key(VirtualKey key, const ModifierState& mods, const std::u16string& text,
                    Clipboard& clipboard) {
  // Ctrl with Alt is excluded because AltGr arrives as that combination and may produce text to
  // insert.
  const bool command = mods.ctrl && !mods.alt;
  if (command && key == vk::letter('A')) {
    select(0, text_.size());
  } else if (command && key == vk::letter('C')) {
    copy(clipboard);
  } else if (command && key == vk::letter('X')) {
    cut(clipboard);
  } else if (command && key == vk::letter('V')) {
    paste(clipboard);
  } else if (key == vk::back) {
    // Without a selection, one character is selected and then erased; at the start of the text
    // this selects nothing.
    if (anchor_ == caret_) anchor_ = previous(caret_);
    erase_selection();
  } else if (key == vk::delete_key) {
    if (anchor_ == caret_) anchor_ = following(caret_);
    erase_selection();
  } else if (key == vk::left) {
    // Without Shift, an existing selection collapses to its left edge instead of moving the caret
    // one step.
    move_to(mods.shift || anchor_ == caret_ ? previous(caret_) : selection_start(), mods.shift);
  } else if (key == vk::right) {
    move_to(mods.shift || anchor_ == caret_ ? following(caret_) : selection_end(), mods.shift);
  } else if (key == vk::up || key == vk::down) {
    move_to(vertical(key == vk::down), mods.shift);
  } else if (key == vk::home) {
    move_to(command ? 0 : line_start(caret_), mods.shift);
  } else if (key == vk::end) {
    move_to(command ? text_.size() : line_end(caret_), mods.shift);
  } else if (is_printable(text)) {
    insert(text);
  } else {
    return false;
  }
  return true;
}

void TextField::copy(Clipboard& clipboard) const {
  if (anchor_ == caret_) return;
  (void)ClipboardText(clipboard).write_text(utf16_to_utf8(selected_text()));
}

void TextField::cut(Clipboard& clipboard) {
  if (anchor_ == caret_) return;
  // The text is erased only once the clipboard has taken it, so a failed write loses nothing.
  if (ClipboardText(clipboard).write_text(utf16_to_utf8(selected_text()))) erase_selection();
}

void TextField::paste(Clipboard& clipboard) {
  SysResult<std::string> text = ClipboardText(clipboard).read_text();
  // A failed read leaves the selection in place.
  if (text) insert(utf8_to_utf16(text.value()));
}

}  // namespace quillet::platform::sim
