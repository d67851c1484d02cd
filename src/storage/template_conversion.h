// The load-time conversion of templates that still carry the older `content`
// text: when a template has `content` and an empty clipboard, the content
// becomes the clipboard's `html` and its plain-text form (html_to_plain_text)
// its `plainText` (an empty content only goes away); `content` is dropped in
// both cases. Templates with any clipboard field, or without content, stay as
// they are.
#pragma once

#include "storage/template.h"

namespace quillet::storage {

// Converts in place; true when at least one template was converted (the
// caller then writes the file back once).
bool convert_template_content(TemplateData& data);

}  // namespace quillet::storage
