// Handing the CLIPBOARD over to the clipboard manager when the program ends: if
// `owner` still owns CLIPBOARD and a manager owns CLIPBOARD_MANAGER, the manager
// is asked to save the targets (SAVE_TARGETS) and fetches them from the owner
// meanwhile; this waits for its answer at most `limit`. Without a manager the
// clipboard's content ends with the program, as X has it.
#pragma once

#include <chrono>
#include <string>

namespace quillet::platform::x11 {

// True when a manager took the content over.
bool hand_over_clipboard(const std::string& display_name, unsigned long owner,
                         std::chrono::milliseconds limit);

}  // namespace quillet::platform::x11
