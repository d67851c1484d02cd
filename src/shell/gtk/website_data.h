// Where WebKit keeps what the pages leave behind (local storage, HSTS state,
// media keys) and its caches: folders of WebKit's own, "quillet-webkit" in the
// user's data folder and in the cache folder ($XDG_DATA_HOME and
// $XDG_CACHE_HOME, else ~/.local/share and ~/.cache). Never Quillet's data
// folder ("quillet" beside it), which "Open Data Folder" shows and a backup or
// sync of the folder copies. What WebKit left in that data folder before is
// moved to its own folder first (unless that already holds the same name).
#pragma once

typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace quillet::shell::gtk {

// A new reference; the caller gives it to its web context and drops its own.
WebKitWebsiteDataManager* new_website_data_manager();

}  // namespace quillet::shell::gtk
