// What the process does first, before it reads any secret: it leaves no core
// dump (its soft core size limit is zero) and marks itself not dumpable, which
// also keeps other processes of the same user from attaching to it or reading
// its memory (/proc/<pid>/mem); the programs it starts are dumpable again
// after their exec. A failure is said on standard error and the program runs
// on.
#pragma once

namespace quillet::app {

void harden_process();

}  // namespace quillet::app
