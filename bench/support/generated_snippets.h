// Made-up snippets for the benchmarks: names of a few words, abbreviations of
// three to seven letters, contents of everyday length; the same for every run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "storage/snippet.h"

namespace quillet::bench {

// `count` snippets, the first of which carry the `abbreviations` given.
std::vector<storage::Snippet> generated_snippets(
    std::size_t count, const std::vector<std::string>& abbreviations = {});

}  // namespace quillet::bench
