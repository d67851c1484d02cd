#include "shell/glib/desktop_open.h"

#include <gio/gio.h>

namespace quillet::shell::glib {

core::Status open_with_desktop(const std::string& address) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
  std::string text = "Cannot open the address: ";
  text += error ? error->message : "no handler";
  if (error) g_error_free(error);
  return core::Error(std::move(text));
}

}  // namespace quillet::shell::glib
