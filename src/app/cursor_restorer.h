// The program as the cursor restorer: the fatal-signal handler of a run whose
// caps-lock indicator had replaced the system cursors starts the program again
// with "--restore-cursors", and that process restores them on the X display
// and removes the mark the ended run left.
#pragma once

#include <string>
#include <vector>

namespace quillet::app {

inline constexpr const char* kRestoreCursorsFlag = "--restore-cursors";

// This program's own path with the flag; empty when the path is unknown.
std::vector<std::string> cursor_restorer_command();
// The restorer's run: 0 when the cursors were restored, 1 when not.
int restore_cursors_of_ended_run();

}  // namespace quillet::app
