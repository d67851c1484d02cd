// The steps of a power snippet, played in order into the application that has
// the keyboard focus, each to its end before the next:
// - text: placed on the clipboard as plain text, 10 ms, Ctrl+V (or the keys
//   the application pastes with; typed where it takes no paste from a key:
//   expansion/paste.h), then 20 ms;
// - tab, enter: the key pressed and released, then 20 ms;
// - launch: the program or document opened (it waits for the foreground);
// - browser: one browser automation run to its end.
// A failing step never stops the others; a failed launch or browser run is
// written to standard error ("Failed to launch app: …", "Browser automation
// failed: …"). The clipboard is not restored afterwards: it keeps the last
// text, except a secret one, which is taken off the clipboard at the end while
// the clipboard still holds it.
#pragma once

#include <vector>

#include "power/power_run_services.h"
#include "storage/power_element.h"

namespace quillet::power {

void play_power_elements(const PowerRunServices& services,
                         std::vector<storage::PowerElement> elements);

}  // namespace quillet::power
