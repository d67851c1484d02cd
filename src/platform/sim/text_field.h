// An editable text of the model applications: UTF-16 text with a selection
// (anchor and caret, in UTF-16 units), typing, Backspace/Delete, the four arrows
// and Home/End with Shift selection, Ctrl+A, and Ctrl+C/X/V through the clipboard.
// Up and Down keep the column, cut to the length of the line they reach; on
// the first and the last line they leave the caret where it is.
#pragma once

#include <cstddef>
#include <string>

#include "platform/clipboard.h"
#include "platform/keys.h"
#include "platform/sim/keyboard_layout.h"

namespace quillet::platform::sim {

class TextField {
 public:
  const std::u16string& text() const { return text_; }
  std::size_t selection_start() const { return anchor_ < caret_ ? anchor_ : caret_; }
  std::size_t selection_end() const { return anchor_ < caret_ ? caret_ : anchor_; }
  std::size_t caret() const { return caret_; }
  std::u16string selected_text() const;

  void set_text(std::u16string text);
  // Selects [start, end) with the caret at `end`; positions are clamped to the text.
  void select(std::size_t start, std::size_t end);
  // Replaces the selection with the text.
  void insert(std::u16string_view text);
  void erase_selection();
  // Line of the caret: its first unit and the unit after its last one (before
  // any "\r\n" or "\n").
  std::size_t line_start(std::size_t at) const;
  std::size_t line_end(std::size_t at) const;
  // Puts the caret on the line (counted from 0) at the column, each cut to
  // what the text holds; the selection is dropped.
  void place_caret(std::size_t line, std::size_t column);

  // Editing keys; true when the key was one of them. `text` is what the layout
  // made of the key; printable text is inserted.
  bool key(VirtualKey key, const ModifierState& mods, const std::u16string& text,
           Clipboard& clipboard);
  void copy(Clipboard& clipboard) const;
  void cut(Clipboard& clipboard);
  void paste(Clipboard& clipboard);

 private:
  void move_to(std::size_t position, bool extend);
  // The position one line up or down from the caret, keeping its column.
  std::size_t vertical(bool down) const;
  std::size_t previous(std::size_t at) const;
  std::size_t following(std::size_t at) const;

  std::u16string text_;
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
};

}  // namespace quillet::platform::sim
