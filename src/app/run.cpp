#include "app/run.h"

#include <iostream>

namespace quillet::app {

int run(int /*argc*/, char** /*argv*/) {
  std::cout << "Quillet " << QUILLET_VERSION << '\n';
  return 0;
}

}  // namespace quillet::app
