/*
 * Serves the app's scheme from memory: a request's path is looked up among the served files, and
 * the body found is wrapped in a stream and sent with status 200, its content type and the common
 * headers. Each GLib object is released here as soon as the next one holds its own reference.
 */
#include "shell/gtk/page_scheme.h"

#include <webkit2/webkit2.h>

#include <optional>

#include "shell/gtk/page_address.h"
#include "shell/pages/served_files.h"

namespace quillet::shell::gtk {
namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<pages::ServedFile> file;
  // The whole address is checked as well as the path, because the path alone does not tell the
  // host: another host under the same scheme is answered as not found.
  if (path && uri && is_app_address(uri)) file = pages::serve_file(path);
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    // WebKit keeps its own copy of the error, so it is freed here.
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = file->body.size();
  // Copies the body, because WebKit may still be reading the stream after this function has
  // returned and the file is gone.
  GBytes* bytes = g_bytes_new(file->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", file->content_type.c_str());
  // Replacing rather than appending leaves one value per name; a served header named Content-Type
  // would win over the one set above.
  for (const auto& [name, value] : pages::served_headers()) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, answer_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace quillet::shell::gtk
