// AT-SPI roles as the control types the caret locator knows.
#include "platform/x11/atspi_roles.h"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include "platform/ui_automation.h"

namespace quillet::platform::x11 {
namespace {

// Several roles share one control type, so the mapping cannot be turned back into a role. Roles
// such as a frame or a push button come out as `custom`.
TEST(AtspiRolesTest, RolesMapOntoControlTypes) {
  struct Case {
    AtspiRole role;
    std::int32_t control_type;
  };
  // Each row names Case explicitly, because the loop cannot deduce an element type from bare
  // nested braces.
  for (const Case& c : {
           Case{ATSPI_ROLE_TEXT, uia_control::edit},
           Case{ATSPI_ROLE_ENTRY, uia_control::edit},
           Case{ATSPI_ROLE_PASSWORD_TEXT, uia_control::edit},
           Case{ATSPI_ROLE_DOCUMENT_WEB, uia_control::document},
           Case{ATSPI_ROLE_TERMINAL, uia_control::document},
           Case{ATSPI_ROLE_COMBO_BOX, uia_control::combo_box},
           Case{ATSPI_ROLE_LABEL, uia_control::text},
           Case{ATSPI_ROLE_LIST_ITEM, uia_control::list_item},
           Case{ATSPI_ROLE_TABLE_CELL, uia_control::data_item},
           Case{ATSPI_ROLE_SCROLL_PANE, uia_control::pane},
           Case{ATSPI_ROLE_FRAME, uia_control::custom},
           Case{ATSPI_ROLE_PUSH_BUTTON, uia_control::custom},
       }) {
    // The role is printed on failure, since all rows share this one line.
    EXPECT_EQ(control_type_for_role(c.role), c.control_type) << c.role;
  }
}

}  // namespace
}  // namespace quillet::platform::x11
