// The readers that turn a failed snapshot (a broken store) into an empty
// list, dropping the error: to their callers a broken store of these kinds
// looks empty.
#pragma once

#include <utility>
#include <vector>

#include "core/result.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/template.h"
#include "storage/unprotected_password.h"

namespace quillet::storage {

template <class Record>
std::vector<Record> list_or_empty(core::Result<std::vector<Record>> snapshot) {
  if (!snapshot) return {};
  return std::move(*snapshot);
}

inline std::vector<GeniusSnippet> genius_snippets_or_empty(
    core::Result<std::vector<GeniusSnippet>> snapshot) {
  return list_or_empty(std::move(snapshot));
}

inline std::vector<PowerSnippet> power_snippets_or_empty(
    core::Result<std::vector<PowerSnippet>> snapshot) {
  return list_or_empty(std::move(snapshot));
}

inline std::vector<UnprotectedPassword> unprotected_passwords_or_empty(
    core::Result<std::vector<UnprotectedPassword>> snapshot) {
  return list_or_empty(std::move(snapshot));
}

inline std::vector<Template> enabled_templates_or_empty(
    core::Result<std::vector<Template>> snapshot) {
  return list_or_empty(std::move(snapshot));
}

}  // namespace quillet::storage
