// Scripted UI Automation: a tree of elements with their properties and text
// pattern answers, the focused element named by its path from the root, a switch
// that makes sessions fail to open, and counts of sessions and tree steps.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_automation.h"

namespace quillet::platform::sim {

struct SimElement {
  std::string class_name{};
  std::string name{};
  std::optional<std::int32_t> control_type{};
  std::optional<Rect> bounds{};
  bool has_keyboard_focus = false;
  TextRangeAnswer caret_range{};
  TextRangeAnswer selection{};
  std::vector<SimElement> children{};
};

class SimAutomation final : public UiAutomation {
 public:
  std::unique_ptr<AutomationSession> open_session() override;

  // The tree and the focused element's path (child indexes from the root; empty
  // for the root itself). Without a focus path no element has the focus.
  void set_tree(SimElement root, std::optional<std::vector<std::size_t>> focus_path);
  void fail_open(bool fail);
  int sessions_opened() const { return opened_; }
  int sessions_alive() const { return alive_; }
  // first_child and next_sibling calls that found an element, over all sessions.
  int tree_steps() const { return steps_; }

  struct Node {
    const SimElement* element;
    std::optional<ElementId> first_child{};
    std::optional<ElementId> next_sibling{};
  };
  struct Snapshot {
    SimElement root{};
    std::vector<Node> nodes{};
    std::optional<ElementId> focused{};
  };

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Snapshot> snapshot_;
  bool fail_open_ = false;
  std::atomic<int> opened_ = 0;
  std::atomic<int> alive_ = 0;
  std::atomic<int> steps_ = 0;
};

}  // namespace quillet::platform::sim
