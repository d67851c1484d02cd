/*
 * Opens an address through GIO. When the scheme's default handler comes from a desktop file, the
 * launch passes /dev/null for its output; otherwise GIO's general launcher takes the address. Both
 * paths report a failed launch through the same helper.
 */
#include "shell/glib/desktop_open.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

namespace quillet::shell::glib {
namespace {

// Takes ownership of the error and frees it; a null error gives the text "no handler".
core::Status failure(GError* error) {
  std::string text = "Cannot open the address: ";
  text += error ? error->message : "no handler";
  if (error) g_error_free(error);
  return core::Error(std::move(text));
}

// The handler of the address's scheme as a desktop file's program; null when
// the desktop names none such.
GDesktopAppInfo* desktop_handler(const std::string& address) {
  char* scheme = g_uri_parse_scheme(address.c_str());
  if (scheme == nullptr) return nullptr;
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme);
  g_free(scheme);
  // The reference passes to the caller, which must release it; a handler of another kind is
  // released here.
  if (handler != nullptr && G_IS_DESKTOP_APP_INFO(handler)) return G_DESKTOP_APP_INFO(handler);
  if (handler != nullptr) g_object_unref(handler);
  return nullptr;
}

}  // namespace

core::Status open_with_desktop(const std::string& address) {
  GError* error = nullptr;
  GDesktopAppInfo* handler = desktop_handler(address);
  if (handler == nullptr) {
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
    return failure(error);
  }
  // If this open fails, sink is -1, which GIO takes as no redirection.
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
  const gboolean launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
      handler, &uris, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, -1, sink,
      sink, &error);
  if (sink >= 0) ::close(sink);
  g_object_unref(handler);
  if (launched) return {};
  return failure(error);
}

}  // namespace quillet::shell::glib
