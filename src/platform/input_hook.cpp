/*
 * Decides whether swallowing an event stays within the declared set: keys are matched against the
 * key list, buttons against the Alt and right-button flag.
 */
#include "platform/input_hook.h"

#include <algorithm>

namespace quillet::platform {

bool SwallowSet::allows(const HookEvent& event, const ModifierSet& modifiers) const {
  switch (event.kind) {
    case HookEventKind::key_press:
    case HookEventKind::key_release:
      return whole_keyboard || std::any_of(keys.begin(), keys.end(), [&](const SwallowKey& k) {
               return k.key == event.key && (!k.modifiers || *k.modifiers == modifiers);
             });
    case HookEventKind::button_press:
      return alt_right_button && event.button == MouseButton::right && modifiers.alt;
    case HookEventKind::button_release:
      // Alt is not asked for here, since it may come up before the button does.
      return alt_right_button && event.button == MouseButton::right;
    case HookEventKind::mouse_move:
    case HookEventKind::wheel:
      break;
  }
  return false;
}

}  // namespace quillet::platform
