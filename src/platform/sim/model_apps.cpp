/*
 * Models two programs that receive keys: an editor with one multi-line field and a form with
 * several fields. Each handles Enter and Tab itself when neither Ctrl nor Alt is down, and passes
 * the other keys to its text field.
 */
#include "platform/sim/model_apps.h"

namespace quillet::platform::sim {

void EditorApp::key_down(VirtualKey key, const ModifierState& mods, const std::u16string& text,
                         Clipboard& clipboard) {
  if (key == vk::return_key && !mods.ctrl && !mods.alt) {
    field_.insert(u"\r\n");
  } else if (key == vk::tab && !mods.ctrl && !mods.alt) {
    field_.insert(u"\t");
  } else {
    field_.key(key, mods, text, clipboard);
  }
}

std::optional<Rect> EditorApp::caret_rect() const {
  const std::size_t caret = field_.caret();
  const std::size_t start = field_.line_start(caret);
  std::int32_t line = 0;
  for (std::size_t i = 0; i < start; ++i) {
    // Only the line feed is counted, so the "\r\n" that Enter inserts makes one line, not two.
    if (field_.text()[i] == u'\n') ++line;
  }
  const auto x = static_cast<std::int32_t>(caret - start) * cell_width;
  const std::int32_t y = line * line_height;
  return Rect{x, y, x + 1, y + line_height};
}

void EditorApp::click(Point client) {
  const std::int32_t line = client.y < 0 ? 0 : client.y / line_height;
  // Half a cell is added to reach the nearer gap between characters: with cells 8 wide, x = 11
  // gives column 1 and x = 12 gives 2. Negative positions become 0, as the casts below would make
  // them huge.
  const std::int32_t column = client.x < 0 ? 0 : (client.x + cell_width / 2) / cell_width;
  field_.place_caret(static_cast<std::size_t>(line), static_cast<std::size_t>(column));
}

// At least one field is kept, since key_down indexes the focused field and divides by the count.
FormApp::FormApp(std::size_t field_count) : fields_(field_count == 0 ? 1 : field_count) {}

void FormApp::key_down(VirtualKey key, const ModifierState& mods, const std::u16string& text,
                       Clipboard& clipboard) {
  if (key == vk::tab && !mods.ctrl && !mods.alt) {
    // Adding size - 1 steps back without going below zero: with three fields, 0 becomes 2 % 3 = 2.
    focused_ = mods.shift ? (focused_ + fields_.size() - 1) % fields_.size()
                          : (focused_ + 1) % fields_.size();
    fields_[focused_].select(0, fields_[focused_].text().size());
  } else if (key == vk::return_key && !mods.ctrl && !mods.alt) {
    std::vector<std::u16string> texts;
    for (const TextField& f : fields_) texts.push_back(f.text());
    submissions_.push_back(std::move(texts));
  } else {
    fields_[focused_].key(key, mods, text, clipboard);
  }
}

}  // namespace quillet::platform::sim
