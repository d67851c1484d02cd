// The events the typing engine may swallow, as it declares them to the input
// hook: Tab always (alone or with Shift); Up, Down and Escape while the popup
// is shown, and Enter once the user has moved its highlight; the create-snippet shortcut and the
// power snippet shortcuts; the power-user keys and line operations while they are enabled; the
// inverter's trigger key, and the whole keyboard while the inverter is held; Alt+right click and
// the release after it.
#pragma once

#include <vector>

#include "keyboard/hook/shortcut_indexes.h"
#include "platform/input_hook.h"
#include "storage/settings.h"

namespace quillet::keyboard {

struct SwallowState {
  const storage::Settings* settings = nullptr;  // nothing: unreadable
  const PowerShortcuts* power_shortcuts = nullptr;
  bool popup_visible = false;
  bool highlight_moved = false;
  bool inverter_active = false;
};

platform::SwallowSet swallow_set(const SwallowState& state);

}  // namespace quillet::keyboard
