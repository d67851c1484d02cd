/*
 * Returns QUILLET_VERSION, a text fixed when the program is compiled.
 */
#include "commands/app_version.h"

namespace quillet::commands {

std::string_view app_version() {
  return QUILLET_VERSION;
}

}  // namespace quillet::commands
