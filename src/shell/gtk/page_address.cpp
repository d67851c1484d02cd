#include "shell/gtk/page_address.h"

namespace quillet::shell::gtk {

std::string page_address(std::string_view page, std::string_view label) {
  std::string address(kPageOrigin);
  address += '/';
  address += page;
  address += "?label=";
  address += label;
  return address;
}

bool is_app_address(std::string_view address) {
  if (!address.starts_with(kPageOrigin)) return false;
  const std::string_view rest = address.substr(kPageOrigin.size());
  // The origin must end here: "quillet://app.example/" or "quillet://app@x/"
  // are other hosts.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace quillet::shell::gtk
