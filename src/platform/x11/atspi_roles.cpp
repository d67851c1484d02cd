/*
 * Reduces an AT-SPI role to a UI Automation control type with one switch that keeps no state.
 * Roles that share a result are stacked as cases, so a new role joins its group by one more line.
 */
#include "platform/x11/atspi_roles.h"

#include <atspi/atspi-constants.h>

#include "platform/ui_automation.h"

namespace quillet::platform::x11 {

// The plain int keeps AT-SPI's own header out of atspi_roles.h; the cast back happens only here.
std::int32_t control_type_for_role(int atspi_role) {
  switch (static_cast<AtspiRole>(atspi_role)) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_EDITBAR:
      return uia_control::edit;
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_TERMINAL:
      return uia_control::document;
    case ATSPI_ROLE_COMBO_BOX:
      return uia_control::combo_box;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_PARAGRAPH:
      return uia_control::text;
    case ATSPI_ROLE_LIST_ITEM:
      return uia_control::list_item;
    case ATSPI_ROLE_TABLE_CELL:
      return uia_control::data_item;
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
      return uia_control::pane;
    // Also catches numbers that this build's AtspiRole does not name, so an unexpected role still
    // gets a control type.
    default:
      return uia_control::custom;
  }
}

}  // namespace quillet::platform::x11
