/*
 * Serves a scripted element tree through the automation interface. `set_tree` builds an immutable
 * snapshot, flattening the nested elements into an array whose indexes are the element ids, and
 * swaps it in under the mutex. `open_session` takes the snapshot current at that moment, so a
 * session goes on reading the same tree after a later `set_tree`. Sessions read without a lock and
 * report back only through the atomic counters they share with the automation object.
 */
#include "platform/sim/sim_automation.h"

#include <utility>

namespace quillet::platform::sim {
namespace {

using Snapshot = SimAutomation::Snapshot;

// Adds the element and its descendants in pre-order; returns the element's id.
ElementId flatten(const SimElement& element, std::vector<SimAutomation::Node>& nodes) {
  // The id is the index the element is about to take. A root with children A and B, where A has a
  // child C, gives root 0, A 1, C 2, B 3.
  const ElementId id = nodes.size();
  nodes.push_back({&element, std::nullopt, std::nullopt});
  std::optional<ElementId> previous;
  for (const SimElement& child : element.children) {
    const ElementId child_id = flatten(child, nodes);
    if (previous) {
      nodes[*previous].next_sibling = child_id;
    } else {
      // Nodes are reached by index here, since the recursive call may have grown the vector and
      // moved its contents.
      nodes[id].first_child = child_id;
    }
    previous = child_id;
  }
  return id;
}

// One client's view of a snapshot. Holding it by shared pointer keeps the element pointers in the
// nodes valid; the counters are plain references, so the automation object has to outlive the
// session. Unknown ids, or a session opened before a tree was set, give empty answers.
class Session final : public AutomationSession {
 public:
  Session(std::shared_ptr<const Snapshot> snapshot, std::atomic<int>& alive,
          std::atomic<int>& steps)
      : snapshot_(std::move(snapshot)), alive_(alive), steps_(steps) {
    ++alive_;
  }
  ~Session() override { --alive_; }

  std::optional<ElementId> focused_element() override {
    return snapshot_ ? snapshot_->focused : std::nullopt;
  }
  std::string class_name(ElementId id) override {
    const SimElement* e = element(id);
    return e ? e->class_name : std::string();
  }
  std::string name(ElementId id) override {
    const SimElement* e = element(id);
    return e ? e->name : std::string();
  }
  std::optional<std::int32_t> control_type(ElementId id) override {
    const SimElement* e = element(id);
    return e ? e->control_type : std::nullopt;
  }
  std::optional<Rect> bounding_rect(ElementId id) override {
    const SimElement* e = element(id);
    return e ? e->bounds : std::nullopt;
  }
  bool has_keyboard_focus(ElementId id) override {
    const SimElement* e = element(id);
    return e && e->has_keyboard_focus;
  }
  TextRangeAnswer caret_range(ElementId id) override {
    const SimElement* e = element(id);
    return e ? e->caret_range : TextRangeAnswer{};
  }
  TextRangeAnswer selection(ElementId id) override {
    const SimElement* e = element(id);
    return e ? e->selection : TextRangeAnswer{};
  }
  std::optional<ElementId> first_child(ElementId id) override {
    return step(id < size() ? snapshot_->nodes[id].first_child : std::nullopt);
  }
  std::optional<ElementId> next_sibling(ElementId id) override {
    return step(id < size() ? snapshot_->nodes[id].next_sibling : std::nullopt);
  }

 private:
  std::size_t size() const { return snapshot_ ? snapshot_->nodes.size() : 0; }
  const SimElement* element(ElementId id) const {
    return id < size() ? snapshot_->nodes[id].element : nullptr;
  }
  // Counts a step only when it found an element, so reaching the end of a sibling list costs
  // nothing.
  std::optional<ElementId> step(std::optional<ElementId> found) {
    if (found) ++steps_;
    return found;
  }

  std::shared_ptr<const Snapshot> snapshot_;
  std::atomic<int>& alive_;
  std::atomic<int>& steps_;
};

}  // namespace

std::unique_ptr<AutomationSession> SimAutomation::open_session() {
  std::shared_ptr<const Snapshot> snapshot;
  {
    std::lock_guard lock(mutex_);
    if (fail_open_) return nullptr;
    snapshot = snapshot_;
  }
  ++opened_;
  return std::make_unique<Session>(std::move(snapshot), alive_, steps_);
}

void SimAutomation::set_tree(SimElement root, std::optional<std::vector<std::size_t>> focus_path) {
  auto snapshot = std::make_shared<Snapshot>();
  // The root has to be in its final place before flattening, because the nodes keep pointers into
  // it.
  snapshot->root = std::move(root);
  flatten(snapshot->root, snapshot->nodes);
  if (focus_path) {
    ElementId id = 0;
    const SimElement* element = &snapshot->root;
    for (std::size_t index : *focus_path) {
      std::optional<ElementId> child = snapshot->nodes[id].first_child;
      for (std::size_t i = 0; i < index && child; ++i) child = snapshot->nodes[*child].next_sibling;
      if (!child || index >= element->children.size()) {
        // A path that leaves the tree sets an id one past the last node, which the check after the
        // loop turns into no focus at all.
        id = snapshot->nodes.size();
        break;
      }
      id = *child;
      element = &element->children[index];
    }
    if (id < snapshot->nodes.size()) snapshot->focused = id;
  }
  std::lock_guard lock(mutex_);
  snapshot_ = std::move(snapshot);
}

void SimAutomation::fail_open(bool fail) {
  std::lock_guard lock(mutex_);
  fail_open_ = fail;
}

}  // namespace quillet::platform::sim
