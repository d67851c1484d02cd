// Snippet records and the snippets file.
//
// `Snippet` is one plain or rich text entry; `SnippetData` is the root record
// of snippets.json (the snippets, the settings, the owner id); `SnippetCreate`
// and `SnippetUpdate` are the payloads of the create and update commands.
// Each has a field table, so the same strict readers and ordered writers serve
// the file, the command arguments and the replies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bookkeeping/file_type.h"
#include "core/json_value.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"
#include "storage/settings.h"

namespace quillet::storage {

struct Snippet {
  std::string id;
  std::string name;
  std::string abbreviation;
  std::optional<std::string> title;
  std::string content;
  std::vector<std::string> tags;
  std::string created_at;
  std::string updated_at;
  std::uint32_t use_count = 0;
  bool disabled = false;
  bool is_rich_text = false;

  static auto describe() {
    using namespace core::fields;
    return record<Snippet>(
        "Snippet", field("id", &Snippet::id), field("name", &Snippet::name),
        field("abbreviation", &Snippet::abbreviation), optional("title", &Snippet::title),
        field("content", &Snippet::content), field("tags", &Snippet::tags),
        field("createdAt", &Snippet::created_at), field("updatedAt", &Snippet::updated_at),
        field("useCount", &Snippet::use_count), field("disabled", &Snippet::disabled, false),
        field("isRichText", &Snippet::is_rich_text, false));
  }
  friend bool operator==(const Snippet&, const Snippet&) = default;
};

struct SnippetData {
  std::vector<Snippet> snippets;
  Settings settings;
  std::optional<std::string> owner_id;

  static auto describe() {
    using namespace core::fields;
    return record<SnippetData>("SnippetData", field("snippets", &SnippetData::snippets),
                               field("settings", &SnippetData::settings),
                               optional("ownerId", &SnippetData::owner_id));
  }
  friend bool operator==(const SnippetData&, const SnippetData&) = default;
};

struct SnippetCreate {
  std::string name;
  std::string abbreviation;
  std::optional<std::string> title;
  std::string content;
  std::vector<std::string> tags;
  bool is_rich_text = false;

  static auto describe() {
    using namespace core::fields;
    using C = SnippetCreate;
    return record<C>("SnippetCreate", field("name", &C::name),
                     field("abbreviation", &C::abbreviation), optional("title", &C::title),
                     field("content", &C::content), field("tags", &C::tags),
                     field("isRichText", &C::is_rich_text, false));
  }
};

// Every field optional: absent and null both mean "not given".
struct SnippetUpdate {
  std::optional<std::string> name;
  std::optional<std::string> abbreviation;
  std::optional<std::string> title;
  std::optional<std::string> content;
  std::optional<std::vector<std::string>> tags;
  std::optional<bool> disabled;
  std::optional<bool> is_rich_text;

  static auto describe() {
    using namespace core::fields;
    using U = SnippetUpdate;
    return record<U>("SnippetUpdate", optional("name", &U::name),
                     optional("abbreviation", &U::abbreviation), optional("title", &U::title),
                     optional("content", &U::content), optional("tags", &U::tags),
                     optional("disabled", &U::disabled), optional("isRichText", &U::is_rich_text))
        .all_positions_required();
  }
};

// No snippets, the default settings, no owner id.
SnippetData default_snippet_data();

// The snippet store's file (see storage/store.h).
struct SnippetsKind {
  using Root = SnippetData;
  static constexpr std::string_view file_name = "snippets.json";
  static constexpr sync::FileType file_type = sync::FileType::Snippets;
  static constexpr auto list = &SnippetData::snippets;
  static Root empty_root() { return default_snippet_data(); }
};

// The text (or bytes) of snippets.json into its root record.
core::Result<SnippetData> parse_snippet_data(std::string_view text);
core::Result<SnippetData> parse_snippet_data_bytes(std::span<const std::uint8_t> bytes);
// The file text of snippets.json.
core::Result<std::string> serialize_snippet_data(const SnippetData& data);
inline core::Result<std::string> snippet_data_to_json(const SnippetData& data) {
  return serialize_snippet_data(data);
}

// A JSON array of snippets (e.g. the argument of a bulk restore).
core::Result<std::vector<Snippet>> read_snippets(const core::json::Value& value);
// One snippet as the compact JSON object of a command reply.
core::Result<std::string> write_snippet(const Snippet& snippet);

}  // namespace quillet::storage

QUILLET_EXTERN_RECORD_CODEC(quillet::storage::Snippet);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::SnippetData);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::SnippetCreate);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::SnippetUpdate);
