// The app's URI scheme on a WebKit context: registered secure and CORS-enabled
// (module scripts load only then), answering every request from the pages
// inside the program with its content type and the served headers (the content
// security policy first); an unknown path fails as not found.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace quillet::shell::gtk {

void register_page_scheme(WebKitWebContext* context);

}  // namespace quillet::shell::gtk
