// The program's entry: picks the backends, builds the application and runs it
// until it ends the process.
#pragma once

namespace quillet::app {

int run(int argc, char** argv);

}  // namespace quillet::app
