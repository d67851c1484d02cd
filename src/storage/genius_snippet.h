// Genius snippet records: `GeniusSnippet` (an abbreviation whose template
// text is filled in through a form before it is pasted), the root record
// `GeniusSnippetData` of "genius_snippets.json", and the payloads of the
// create and update commands. Readers, the file writer and the reply writer.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bookkeeping/file_type.h"
#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/result.h"

namespace quillet::storage {

struct GeniusSnippet {
  std::string id;
  std::string abbreviation;
  std::optional<std::string> title{};
  std::string template_text;  // JSON key `template`; not parsed on reading
  std::vector<std::string> tags;
  std::string created_at;
  std::string updated_at;
  std::uint32_t use_count = 0;
  bool disabled = false;

  static auto describe() {
    using namespace core::fields;
    using G = GeniusSnippet;
    return record<G>("GeniusSnippet", field("id", &G::id), field("abbreviation", &G::abbreviation),
                     optional("title", &G::title), field("template", &G::template_text),
                     field("tags", &G::tags), field("createdAt", &G::created_at),
                     field("updatedAt", &G::updated_at), field("useCount", &G::use_count),
                     field("disabled", &G::disabled, false))
        .all_positions_required();
  }
  friend bool operator==(const GeniusSnippet&, const GeniusSnippet&) = default;
};

struct GeniusSnippetData {
  std::vector<GeniusSnippet> snippets;
  std::optional<std::string> owner_id{};

  static auto describe() {
    using namespace core::fields;
    return record<GeniusSnippetData>("GeniusSnippetData",
                                     field("snippets", &GeniusSnippetData::snippets),
                                     optional("ownerId", &GeniusSnippetData::owner_id));
  }
  friend bool operator==(const GeniusSnippetData&, const GeniusSnippetData&) = default;
};

// The argument `snippet` of the create command.
struct GeniusSnippetCreate {
  std::string abbreviation;
  std::optional<std::string> title{};
  std::string template_text;
  std::vector<std::string> tags;

  static auto describe() {
    using namespace core::fields;
    using C = GeniusSnippetCreate;
    return record<C>("GeniusSnippetCreate", field("abbreviation", &C::abbreviation),
                     optional("title", &C::title), field("template", &C::template_text),
                     field("tags", &C::tags))
        .all_positions_required();
  }
};

// The argument `snippet` of the update command: absent and null both mean
// "not given" (the command itself always applies `title`, so a title not
// given removes the stored one).
struct GeniusSnippetUpdate {
  std::optional<std::string> abbreviation{};
  std::optional<std::string> title{};
  std::optional<std::string> template_text{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<bool> disabled{};

  static auto describe() {
    using namespace core::fields;
    using U = GeniusSnippetUpdate;
    return record<U>("GeniusSnippetUpdate", optional("abbreviation", &U::abbreviation),
                     optional("title", &U::title), optional("template", &U::template_text),
                     optional("tags", &U::tags), optional("disabled", &U::disabled))
        .all_positions_required();
  }
};

// The store of "genius_snippets.json" (see storage/store.h).
struct GeniusSnippetsKind {
  using Root = GeniusSnippetData;
  static constexpr std::string_view file_name = "genius_snippets.json";
  static constexpr sync::FileType file_type = sync::FileType::GeniusSnippets;
  static constexpr auto list = &GeniusSnippetData::snippets;
  static Root empty_root() { return {}; }
};

core::Result<GeniusSnippetData> parse_genius_snippet_data(std::string_view text);
core::Result<GeniusSnippetData> parse_genius_snippet_data_bytes(
    std::span<const std::uint8_t> bytes);
// The file text of "genius_snippets.json".
core::Result<std::string> serialize_genius_data(const GeniusSnippetData& data);
// One genius snippet as the JSON object of a command reply or trigger event.
nlohmann::ordered_json serialize_genius_snippet(const GeniusSnippet& snippet);

}  // namespace quillet::storage

QUILLET_EXTERN_RECORD_CODEC(quillet::storage::GeniusSnippet);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::GeniusSnippetData);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::GeniusSnippetCreate);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::GeniusSnippetUpdate);
