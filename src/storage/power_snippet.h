// Power snippet records: `PowerSnippet` (a list of steps started by its
// abbreviation, or by its keyboard shortcut when it has one), the root record
// `PowerSnippetData` of "power_snippets.json", and the payloads of the create
// and update commands. Readers and the file writer of "power_snippets.json".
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
#include "storage/power_element.h"

namespace quillet::storage {

struct PowerSnippet {
  std::string id;
  std::string abbreviation;
  std::optional<std::string> title{};
  // When present, the key combination starts the snippet and the abbreviation
  // does not; an empty shortcut starts it neither way.
  std::optional<std::string> shortcut{};
  std::vector<PowerElement> elements;
  std::vector<std::string> tags;
  std::string created_at;
  std::string updated_at;
  std::uint32_t use_count = 0;
  bool disabled = false;

  static auto describe() {
    using namespace core::fields;
    using P = PowerSnippet;
    return record<P>("PowerSnippet", field("id", &P::id), field("abbreviation", &P::abbreviation),
                     optional("title", &P::title), optional("shortcut", &P::shortcut),
                     field("elements", &P::elements), field("tags", &P::tags),
                     field("createdAt", &P::created_at), field("updatedAt", &P::updated_at),
                     field("useCount", &P::use_count), field("disabled", &P::disabled, false))
        .all_positions_required();
  }
  friend bool operator==(const PowerSnippet&, const PowerSnippet&) = default;
};

struct PowerSnippetData {
  std::vector<PowerSnippet> snippets;
  std::optional<std::string> owner_id{};

  static auto describe() {
    using namespace core::fields;
    return record<PowerSnippetData>("PowerSnippetData",
                                    field("snippets", &PowerSnippetData::snippets),
                                    optional("ownerId", &PowerSnippetData::owner_id));
  }
  friend bool operator==(const PowerSnippetData&, const PowerSnippetData&) = default;
};

// The argument `snippet` of the create command.
struct PowerSnippetCreate {
  std::string abbreviation;
  std::optional<std::string> title{};
  std::optional<std::string> shortcut{};
  std::vector<PowerElement> elements;
  std::vector<std::string> tags;

  static auto describe() {
    using namespace core::fields;
    using C = PowerSnippetCreate;
    return record<C>("PowerSnippetCreate", field("abbreviation", &C::abbreviation),
                     optional("title", &C::title), optional("shortcut", &C::shortcut),
                     field("elements", &C::elements), field("tags", &C::tags))
        .all_positions_required();
  }
};

// The argument `snippet` of the update command: absent and null both mean
// "not given".
struct PowerSnippetUpdate {
  std::optional<std::string> abbreviation{};
  std::optional<std::string> title{};
  std::optional<std::string> shortcut{};
  std::optional<std::vector<PowerElement>> elements{};
  std::optional<std::vector<std::string>> tags{};
  std::optional<bool> disabled{};

  static auto describe() {
    using namespace core::fields;
    using U = PowerSnippetUpdate;
    return record<U>("PowerSnippetUpdate", optional("abbreviation", &U::abbreviation),
                     optional("title", &U::title), optional("shortcut", &U::shortcut),
                     optional("elements", &U::elements), optional("tags", &U::tags),
                     optional("disabled", &U::disabled))
        .all_positions_required();
  }
};

// The store of "power_snippets.json" (see storage/store.h).
struct PowerSnippetsKind {
  using Root = PowerSnippetData;
  static constexpr std::string_view file_name = "power_snippets.json";
  static constexpr sync::FileType file_type = sync::FileType::PowerSnippets;
  static constexpr auto list = &PowerSnippetData::snippets;
  static Root empty_root() { return {}; }
};

core::Result<PowerSnippetData> parse_power_snippet_data(std::string_view text);
core::Result<PowerSnippetData> parse_power_snippet_data_bytes(std::span<const std::uint8_t> bytes);
// The file text of "power_snippets.json".
core::Result<std::string> serialize_power_data(const PowerSnippetData& data);
// One power snippet as the JSON object of a command reply.
nlohmann::ordered_json write_power_snippet(const PowerSnippet& snippet);

}  // namespace quillet::storage

QUILLET_EXTERN_RECORD_CODEC(quillet::storage::PowerSnippet);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::PowerSnippetData);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::PowerSnippetCreate);
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::PowerSnippetUpdate);
