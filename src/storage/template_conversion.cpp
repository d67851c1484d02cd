#include "storage/template_conversion.h"

#include "clipboard/html_to_plain_text.h"
#include "core/files.h"

namespace quillet::storage {

bool convert_template_content(TemplateData& data) {
  bool converted = false;
  for (auto& item : data.templates) {
    if (!item.content || !item.clipboard_data.empty()) continue;
    if (!item.content->empty()) {
      item.clipboard_data.plain_text = clipboard::html_to_plain_text(*item.content);
      item.clipboard_data.html = std::move(*item.content);
    }
    item.content.reset();
    converted = true;
  }
  return converted;
}

// The converted file is written with the owner id as it was read. A failure
// is left alone: the converted records are in memory and reach the file with
// the next save. No sync change is recorded for it.
void TemplatesKind::after_load(TemplateData& root, const std::filesystem::path& file) {
  if (!convert_template_content(root)) return;
  auto text = serialize_template_data(root);
  if (text) (void)core::write_file_atomic(file, *text);
}

}  // namespace quillet::storage
