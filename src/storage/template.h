// Template records: `Template` (an abbreviation whose content is a captured
// clipboard), the root record `TemplateData` of "templates.json", and the
// payloads of the create and update commands. Readers, the file writer and the
// reply writer. The content itself is a clipboard::ClipboardData.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bookkeeping/file_type.h"
#include "clipboard/clipboard_data.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"

namespace quillet::storage {

using clipboard::ClipboardData;

struct Template {
  std::string id;
  std::string name;
  std::string abbreviation;
  // An older plain body that no command sets any more; loading the templates
  // file moves it into `clipboard_data` (see template_conversion.h).
  std::optional<std::string> content{};
  ClipboardData clipboard_data{};
  std::vector<std::string> tags;
  std::string created_at;
  std::string updated_at;
  std::uint32_t use_count = 0;
  bool disabled = false;

  static auto describe() {
    using namespace core::fields;
    using T = Template;
    return record<T>("Template", field("id", &T::id), field("name", &T::name),
                     field("abbreviation", &T::abbreviation), optional("content", &T::content),
                     field("clipboardData", &T::clipboard_data, ClipboardData{}),
                     field("tags", &T::tags), field("createdAt", &T::created_at),
                     field("updatedAt", &T::updated_at), field("useCount", &T::use_count, 0u),
                     field("disabled", &T::disabled, false))
        .all_positions_required();
  }
  friend bool operator==(const Template&, const Template&) = default;
};

struct TemplateData {
  std::vector<Template> templates;
  std::optional<std::string> owner_id{};

  static auto describe() {
    using namespace core::fields;
    return record<TemplateData>("TemplateData", field("templates", &TemplateData::templates),
                                optional("ownerId", &TemplateData::owner_id));
  }
  friend bool operator==(const TemplateData&, const TemplateData&) = default;
};

// The argument `template` of the create command.
struct TemplateCreate {
  std::string name;
  std::string abbreviation;
  ClipboardData clipboard_data{};
  std::vector<std::string> tags;

  static auto describe() {
    using namespace core::fields;
    using C = TemplateCreate;
    return record<C>("TemplateCreate", field("name", &C::name),
                     field("abbreviation", &C::abbreviation),
                     field("clipboardData", &C::clipboard_data), field("tags", &C::tags));
  }
};

// The argument `template` of the update command: absent and null both mean
// "not given"; only given fields are applied.
struct TemplateUpdate {
  std::optional<std::string> name{};
  std::optional<std::string> abbreviation{};
  std::optional<ClipboardData> clipboard_data{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<bool> disabled{};

  static auto describe() {
    using namespace core::fields;
    using U = TemplateUpdate;
    return record<U>("TemplateUpdate", optional("name", &U::name),
                     optional("abbreviation", &U::abbreviation),
                     optional("clipboardData", &U::clipboard_data), optional("tags", &U::tags),
                     optional("disabled", &U::disabled))
        .all_positions_required();
  }
};

// The store of "templates.json" (see storage/store.h).
struct TemplatesKind {
  using Root = TemplateData;
  static constexpr std::string_view file_name = "templates.json";
  static constexpr sync::FileType file_type = sync::FileType::Templates;
  static constexpr auto list = &TemplateData::templates;
  static Root empty_root() { return {}; }
  // Converts templates that still carry `content` (template_conversion.h);
  // the store writes the file back at once.
  static bool convert(Root& root);
};

core::Result<TemplateData> parse_template_data(std::string_view text);
core::Result<TemplateData> parse_template_data_bytes(std::span<const std::uint8_t> bytes);
// The file text of "templates.json".
core::Result<std::string> serialize_template_data(const TemplateData& data);
// One template as the JSON object of a command reply.
nlohmann::ordered_json write_template(const Template& item);

}  // namespace quillet::storage

QUILLET_EXTERN_RECORD_CODEC(quillet::storage::Template);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::TemplateData);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::TemplateCreate);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::TemplateUpdate);
