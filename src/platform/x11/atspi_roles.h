// The control type that an accessible's AT-SPI role stands for: text entries are
// Edit, documents and terminals Document, labels Text, containers Pane, table
// cells DataItem; any other role is Custom.
#pragma once

#include <cstdint>

namespace quillet::platform::x11 {

std::int32_t control_type_for_role(int atspi_role);

}  // namespace quillet::platform::x11
