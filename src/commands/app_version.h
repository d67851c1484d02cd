// The program's version text, as the build names it ("0.3.4").
#pragma once

#include <string_view>

namespace quillet::commands {

std::string_view app_version();

}  // namespace quillet::commands
