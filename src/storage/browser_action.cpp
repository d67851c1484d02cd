// The one instance of the browser step's codec.
#include "storage/browser_action.h"

#include "core/file_out.h"

QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::BrowserAction);
