// What the program puts right when an exception nobody caught ends it
// (std::terminate), where no shutdown step runs.
#pragma once

#include <functional>

namespace quillet::app {

// Installs the terminate handler: it writes one line (never the exception's
// text), runs `restore` once and aborts. A `restore` that throws or
// terminates again is not run a second time.
void on_uncaught_exception(std::function<void()> restore);

}  // namespace quillet::app
