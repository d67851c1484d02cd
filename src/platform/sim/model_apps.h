// Model applications of the simulated desktop. Each receives the keys that reach
// its window and may show a system caret and answer the edit-control messages:
// - EditorApp: a multi-line edit control (class "Edit"), with caret and messages;
//   a click puts the caret at the character cell under the mouse;
// - FormApp: a keys-only application of text fields (Tab moves between them,
//   Enter submits), with no system caret and no edit messages. With one field it
//   also stands for a Java window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/sim/keyboard_layout.h"
#include "platform/sim/text_field.h"

namespace quillet::platform::sim {

class SimApp {
 public:
  virtual ~SimApp() = default;

  // A key press that reached the window; `text` is what the layout made of it.
  virtual void key_down(VirtualKey key, const ModifierState& mods, const std::u16string& text,
                        Clipboard& clipboard) = 0;
  // The field that has the keyboard focus.
  virtual TextField& focused_field() = 0;
  // The system caret in client coordinates; nothing when the application shows none.
  virtual std::optional<Rect> caret_rect() const { return std::nullopt; }
  // The edit control that answers the edit messages, if any.
  virtual TextField* edit_control() { return nullptr; }
  // A left click at this point of the client area.
  virtual void click(Point /*client*/) {}
};

class EditorApp final : public SimApp {
 public:
  // Each character cell is this many pixels wide and high.
  static constexpr std::int32_t cell_width = 8;
  static constexpr std::int32_t line_height = 16;

  void key_down(VirtualKey key, const ModifierState& mods, const std::u16string& text,
                Clipboard& clipboard) override;
  TextField& focused_field() override { return field_; }
  std::optional<Rect> caret_rect() const override;
  TextField* edit_control() override { return &field_; }
  void click(Point client) override;

 private:
  TextField field_;
};

class FormApp final : public SimApp {
 public:
  explicit FormApp(std::size_t field_count = 2);

  void key_down(VirtualKey key, const ModifierState& mods, const std::u16string& text,
                Clipboard& clipboard) override;
  TextField& focused_field() override { return fields_[focused_]; }

  const TextField& field(std::size_t index) const { return fields_.at(index); }
  std::size_t focused_index() const { return focused_; }
  // The fields' texts at each Enter.
  const std::vector<std::vector<std::u16string>>& submissions() const { return submissions_; }

 private:
  std::vector<TextField> fields_;
  std::size_t focused_ = 0;
  std::vector<std::vector<std::u16string>> submissions_;
};

}  // namespace quillet::platform::sim
