/*
 * Moves the older text body of loaded templates into their clipboard data.
 */
#include "storage/template_conversion.h"

#include "clipboard/html_to_plain_text.h"

namespace quillet::storage {

bool convert_template_content(TemplateData& data) {
  bool converted = false;
  for (auto& item : data.templates) {
    if (!item.content || !item.clipboard_data.empty()) continue;
    if (!item.content->empty()) {
      // Made first, because the next line moves the string away.
      item.clipboard_data.plain_text = clipboard::html_to_plain_text(*item.content);
      item.clipboard_data.html = std::move(*item.content);
    }
    // A moved-from optional still holds a value; without the reset, content would stay set.
    item.content.reset();
    converted = true;
  }
  return converted;
}

bool TemplatesKind::convert(TemplateData& root) {
  return convert_template_content(root);
}

}  // namespace quillet::storage
