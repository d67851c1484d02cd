// Shared flags of the hook: reference-counted atomic booleans that the hook
// callback and the workers it starts hold together.
//
// `popup_visible` says whether the suggestion popup is up;
// `swallow_next_right_release` asks the handler to swallow the right-button
// release that follows an Alt+right click. Both are hints between threads:
// single atomic words, read and written without further ordering.
#pragma once

#include <atomic>
#include <memory>

namespace quillet::keyboard {

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// A new flag, false.
SharedFlag new_shared_flag();

struct HookFlags {
  SharedFlag popup_visible = new_shared_flag();
  SharedFlag swallow_next_right_release = new_shared_flag();
};

}  // namespace quillet::keyboard
